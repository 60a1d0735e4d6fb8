// Why an image or font file did not load, in a few words for the person running the game. Only
// asked after a load has failed: it reads the file again, and decodes it again as far as it goes.
#pragma once
#include <cstdint>
#include <string>

// "no such file", "a folder, not a file", "empty file", "not a PNG or JPEG file", "holds PNG data
// but is named as a JPEG file" (and the other way round), "damaged data at byte N" (the byte where
// the decoder stopped), "too large (W x H pixels)", "cannot be read (<system's reason>)", or
// "could not be decoded" when a second attempt succeeds (memory ran short the first time).
// Throws only std::bad_alloc.
std::string describeImageLoadFailure(const char* path);
// The same for bitmap font files; an outline font says that morvane-font converts it.
std::string describeFontLoadFailure(const char* path);
// Why a file cannot be read whole within limit bytes, for the loads of other kinds of file: "no
// such file", "a folder, not a file", "too large (N bytes)", "empty file" or "cannot be read (...)";
// empty when it reads.
std::string describeFileReadFailure(const char* path, uint64_t limit);
