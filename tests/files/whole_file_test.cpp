// The whole-file reader of the loaders: every byte, the size limit on either side, and names that
// are not files.
#include "files/whole_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

struct Read {
  bool ok = false;
  std::string bytes;
};

Read readWith(const std::string& name, size_t limit) {
  Read result;
  uint8_t* bytes = nullptr;
  size_t size = 0;
  result.ok = readWholeFile(name.c_str(), limit, &bytes, &size);
  if (result.ok) {
    result.bytes.assign(reinterpret_cast<const char*>(bytes), size);
    std::free(bytes);
  }
  return result;
}

TEST(WholeFile, ReadsEveryByteUpToTheLimit) {
  TempDir dir;
  // Past the first read chunk (64 KiB) and not a multiple of it, with every byte value and NULs.
  std::string large(200 * 1024 + 7, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 131 + i / 256);
  struct Case {
    const char* name;
    std::string contents;
    size_t limit;
    bool ok;
  } cases[] = {
      {"empty", "", 0, true},
      {"ten bytes, limit ten", "0123456789", 10, true},
      {"eleven bytes, limit ten", "0123456789A", 10, false},
      {"one byte, limit 0", "x", 0, false},
      {"large, limit its size", large, large.size(), true},
      {"large, limit one less", large, large.size() - 1, false},
      {"large, limit at a chunk's end", large, 128 * 1024, false},
      {"large, no real limit", large, SIZE_MAX, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read read = readWith(dir.write("file.bin", c.contents), c.limit);
    EXPECT_EQ(read.ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(read.bytes, c.contents);
    }
  }
}

TEST(WholeFile, NamesThatAreNotReadableFilesFail) {
  TempDir dir;
  for (const std::string& name : {dir.file("missing.bin"), dir.path.string(), std::string("")}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(readWith(name, SIZE_MAX).ok);
  }
}

}  // namespace
