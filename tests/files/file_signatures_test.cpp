// Each format's signature: its own first bytes are taken, one byte short or one byte off are not,
// and no format takes another's.
#include "files/file_signatures.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace {

using Signature = bool (*)(const uint8_t*, size_t);

struct Format {
  const char* name;
  Signature recognises;
  std::string start;  // the shortest start the format is recognised by
};

const Format kFormats[] = {
    {"PNG", hasPngSignature, std::string("\x89PNG\r\n\x1A\n", 8)},
    {"JPEG", hasJpegSignature, "\xFF\xD8"},
    {"TrueType", hasOutlineFontSignature, std::string("\x00\x01\x00\x00", 4)},
    {"TrueType on the Mac", hasOutlineFontSignature, "true"},
    {"OpenType", hasOutlineFontSignature, "OTTO"},
    {"font collection", hasOutlineFontSignature, "ttcf"},
    {"WAV", hasWaveSignature, std::string("RIFF\x24\x00\x00\x00WAVE", 12)},
    {"Ogg", hasOggSignature, "OggS"},
    {"FLAC", hasFlacSignature, "fLaC"},
    {"MP3 with a tag", hasMp3Signature, "ID3"},
    {"MP3 frame", hasMp3Signature, "\xFF\xFB"},
    {"AIFF", hasAiffSignature, std::string("FORM\x00\x00\x00\x20" "AIFF", 12)},
    {"AIFF, compressed", hasAiffSignature, std::string("FORM\x00\x00\x00\x20" "AIFC", 12)},
    {"MIDI", hasMidiSignature, "MThd"},
};

const uint8_t* bytesOf(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

TEST(FileSignatures, EachFormatTakesItsOwnStartOnly) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const std::string file = format.start + "rest of the file";
    EXPECT_TRUE(format.recognises(bytesOf(file), file.size()));
    EXPECT_TRUE(format.recognises(bytesOf(format.start), format.start.size()));
    // The size is all there is: the byte past it is never looked at.
    EXPECT_FALSE(format.recognises(bytesOf(file), format.start.size() - 1));
    EXPECT_FALSE(format.recognises(nullptr, 0));
    for (size_t at = 0; at < format.start.size(); ++at) {
      // A WAV's or an AIFF's length field is no part of its signature.
      const bool chunked = format.recognises == hasWaveSignature || format.recognises == hasAiffSignature;
      if (chunked && at >= 4 && at < 8) continue;
      std::string off = file;
      off[at] = static_cast<char>(off[at] ^ 0x80);
      EXPECT_FALSE(format.recognises(bytesOf(off), off.size())) << "byte " << at << " changed";
    }
    for (const Format& other : kFormats) {
      if (other.recognises == format.recognises) continue;
      EXPECT_FALSE(other.recognises(bytesOf(file), file.size())) << "taken as " << other.name;
    }
  }
}

TEST(FileSignatures, Mp3FramesAreLayerThreeOnes) {
  // The sound library reads only layer III frames as MP3, of MPEG 1, 2 or 2.5.
  struct {
    const char* name;
    std::string start;
    bool mp3;
  } cases[] = {{"MPEG 1 layer III", "\xFF\xFB", true},   {"MPEG 2 layer III", "\xFF\xF3", true},
               {"MPEG 2.5 layer III", "\xFF\xE3", true}, {"MPEG 1 layer II", "\xFF\xFD", false},
               {"MPEG 1 layer I", "\xFF\xFF", false},     {"reserved layer", "\xFF\xF9", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hasMp3Signature(bytesOf(c.start), c.start.size()), c.mp3);
  }
}

TEST(FileSignatures, FileStartIsWhatTheFileHolds) {
  TempDir dir;
  dir.write("font.ttf", "OTTO and more");
  dir.write("short", "ab");
  uint8_t start[kLongestSignature] = {};
  ASSERT_EQ(readFileStart(dir.file("font.ttf").c_str(), start, sizeof start), sizeof start);
  EXPECT_TRUE(hasOutlineFontSignature(start, sizeof start));
  EXPECT_EQ(readFileStart(dir.file("short").c_str(), start, sizeof start), 2u);
  EXPECT_EQ(readFileStart(dir.file("absent").c_str(), start, sizeof start), 0u);
}

}  // namespace
