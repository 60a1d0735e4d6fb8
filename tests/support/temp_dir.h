// A temporary folder for a test's files, removed with everything in it when the test ends.
#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "morvane-test-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string write(const std::string& name, const std::string& contents) const {
    std::filesystem::path file = path / name;
    std::ofstream(file, std::ios::binary) << contents;
    return file.string();
  }
  // A game for the handheld mode: a morvane.lua that names main.lua, and main.lua holding script.
  void writeHandheldGame(const std::string& script) const {
    write("morvane.lua", "screen_res = 1 index = 'main.lua'");
    write("main.lua", script);
  }
  std::string file(const std::string& name) const { return (path / name).string(); }
  // The whole file, or empty when it cannot be read.
  std::string read(const std::string& name) const {
    std::ifstream in(path / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};
