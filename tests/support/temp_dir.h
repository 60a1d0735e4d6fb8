// A temporary folder for a test's files, removed with everything in it when the test ends.
#pragma once
#include <filesystem>
#include <fstream>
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
  std::string file(const std::string& name) const { return (path / name).string(); }
};
