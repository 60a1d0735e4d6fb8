// Writes the seed corpora of the fuzz targets: valid files of every kind the project reads (JPEGs
// made by cjpeg from generated pictures and a CMYK one by libjpeg, PNGs of every colour type and
// depth, font files from the project's writer, zip archives of games by libzip), UTF-8 texts and
// script API call sequences.
// Usage: fuzz_corpus OUTDIR; with --leak-fixtures DIR it writes the files of the leak check instead.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "files/sound_write.h"
#include "files/truetype_font.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/libjpeg_writer.h"
#if MORVANE_HAVE_LIBZIP
#include "tests/support/zip_maker.h"
#endif

namespace {

int gWritten = 0;

void seed(const std::string& directory, const std::string& name, const std::vector<uint8_t>& bytes) {
  if (!writeWholeFile(directory + "/" + name, bytes)) {
    std::fprintf(stderr, "cannot write %s/%s\n", directory.c_str(), name.c_str());
    std::exit(1);
  }
  ++gWritten;
}

void seedText(const std::string& directory, const std::string& name, const std::string& text) {
  seed(directory, name, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  uint8_t buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  std::fclose(file);
  return bytes;
}

// A picture with smooth gradients, hard edges and noise, so the encoder uses many coefficients.
void writePpm(const std::string& path, int width, int height) {
  std::string data = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      noise = noise * 1103515245u + 12345u;
      bool edge = (x / 5 + y / 3) % 2 == 0;
      data += static_cast<char>(x * 255 / (width > 1 ? width - 1 : 1));
      data += static_cast<char>(edge ? 230 : 20);
      data += static_cast<char>((noise >> 16) & 0xFF);
    }
  }
  writeWholeFile(path, reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

void jpegSeeds(const std::string& out) {
  seed(out, "small.jpg", std::vector<uint8_t>(kSmallJpeg, kSmallJpeg + kSmallJpegSize));
#if MORVANE_TEST_HAVE_LIBJPEG
  // CMYK, which cjpeg cannot write, for the compatibility mode's libjpeg.
  std::vector<uint8_t> inks;
  for (int i = 0; i < 24 * 16; ++i)
    inks.insert(inks.end(), {static_cast<uint8_t>(i * 5), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3),
                             static_cast<uint8_t>(200 + i % 50)});
  const std::string cmyk = encodeWithLibjpeg(24, 16, JCS_CMYK, 4, inks, 80);
  seed(out, "cmyk.jpg", std::vector<uint8_t>(cmyk.begin(), cmyk.end()));
#endif
  if (std::system("command -v cjpeg >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "cjpeg not found: the JPEG corpus has only the built-in seed\n");
    return;
  }
  struct Size {
    int width, height;
  };
  const Size sizes[] = {{1, 1}, {7, 5}, {16, 16}, {33, 17}, {64, 48}};
  // Baseline files the decoder takes, and the kinds it must refuse cleanly (progressive,
  // arithmetic, grey-scale, restart intervals), which the compatibility mode's libjpeg reads.
  const char* const options[] = {
      "-quality 75",         "-quality 10 -sample 1x1", "-quality 95 -sample 2x1", "-quality 50 -sample 1x2",
      "-quality 100 -sample 2x2", "-optimize -quality 60",   "-baseline -quality 5",     "-progressive",
      "-arithmetic",          "-grayscale",               "-restart 1",               "-rgb",
      "-progressive -arithmetic -sample 4x1", "-progressive -grayscale",
  };
  std::string ppm = out + "/.picture.ppm";
  std::string jpg = out + "/.picture.jpg";
  int n = 0;
  for (const Size& size : sizes) {
    writePpm(ppm, size.width, size.height);
    for (const char* option : options) {
      std::string command = "cjpeg " + std::string(option) + " -outfile " + jpg + " " + ppm + " 2>/dev/null";
      if (std::system(command.c_str()) != 0) continue;
      std::vector<uint8_t> bytes = readFile(jpg);
      if (!bytes.empty()) seed(out, "cjpeg-" + std::to_string(n++) + ".jpg", bytes);
    }
  }
  std::remove(ppm.c_str());
  std::remove(jpg.c_str());
}

void pngSeeds(const std::string& out) {
  struct Kind {
    int colourType;
    int bitDepth;
  };
  // Every colour type with every depth PNG allows for it.
  const Kind kinds[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                        {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  int n = 0;
  for (const Kind& kind : kinds) {
    for (bool interlaced : {false, true}) {
      int width = 3 + n % 11;
      int height = 2 + n % 7;
      std::vector<uint8_t> bytes = makePng(width, height, kind.colourType, kind.bitDepth, interlaced);
      if (bytes.empty()) {
        std::fprintf(stderr, "libpng refused colour type %d depth %d\n", kind.colourType, kind.bitDepth);
        std::exit(1);
      }
      seed(out, "type" + std::to_string(kind.colourType) + "-depth" + std::to_string(kind.bitDepth) +
                    (interlaced ? "-adam7" : "") + ".png", bytes);
      ++n;
    }
  }
  seed(out, "one-pixel.png", makePng(1, 1, 6, 8, false));
}

void fontSeeds(const std::string& out) {
  std::vector<uint8_t> empty = {0x06, 0x8E, 0x82, 0xD2, 0, 0, 0, 0, 12, 0xFD, 0};
  seed(out, "no-glyphs.mfont", empty);
  seed(out, "one-glyph.mfont", makeFont(65, 65, 1, 5));
  seed(out, "ascii.mfont", makeFont(32, 126, 1, 12));
  seed(out, "large-glyphs.mfont", makeFont(0x41, 0x48, 1, 60));
  seed(out, "sparse.mfont", makeFont(0x20, 0x10FFFF, 0x11111, 7));
  seed(out, "latin.mfont", makeFont(0xA0, 0x17F, 3, 16));
}

void utf8Seeds(const std::string& out) {
  seedText(out, "ascii.txt", "Hello, world! 0123456789");
  seedText(out, "latin.txt", "h\xC3\xA9llo \xC3\xBC\xC3\x9F \xC2\xA0");
  seedText(out, "cjk.txt", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xE2\x82\xAC");
  seedText(out, "astral.txt", "\xF0\x9F\x98\x80 \xF0\x90\x8D\x88");
  seedText(out, "long-forms.txt", "\xF8\x88\x80\x80\x80 \xFC\x84\x80\x80\x80\x80");
  seedText(out, "stray.txt", "a\x80z");
  seedText(out, "truncated.txt", "ab\xE2\x82");
  seedText(out, "bad-lead.txt", "\xFE\xFF");
  seed(out, "nul.txt", std::vector<uint8_t>{'a', 0, 'b', 0xC3, 0xA9, 0});
}

// Call sequences for the script API target: byte 0 picks the display mode (bit 0) and the
// collector-stress mode (bit 1, seeded for every fourth callable), then each call is a
// callable index, a shape byte (argument count in the low nibble, 0x10: the first argument is a pool
// object) and the arguments' kinds with their bytes. Every callable is tried with the argument lists
// of the drawing, loading and timer calls on the screen, images, fonts, timers and colours of the
// pool (pool byte b is slot b + 1: 0 screen, 1 and 2 colours, 3 to 6 images, 7 a font, 8 a timer).
void scriptSeeds(const std::string& out) {
  using Bytes = std::vector<uint8_t>;
  const std::vector<Bytes> methodPatterns = {
      {0x11},                                                  // the object alone
      {0x12, 9, 1},                                            // object, colour
      {0x14, 2, 3, 2, 4, 9, 1},                                // object, x, y, colour
      {0x14, 2, 3, 2, 250, 9, 5},                              // object, x, y, image
      {0x18, 2, 253, 2, 2, 9, 6, 2, 1, 2, 1, 2, 30, 2, 9},     // object, x, y, image, source rectangle
      {0x16, 2, 1, 2, 2, 2, 20, 2, 10, 9, 1},                  // object, four numbers, colour
      {0x16, 9, 7, 2, 5, 2, 9, 17, 3, 'A', 0, 0, 0, 'B', 0, 0, 0, 0xE9, 0, 0, 0, 9, 1},  // fontPrint
      {0x15, 2, 2, 2, 3, 7, 0, 9, 1},                          // object, x, y, text, colour
      {0x12, 5, 3},                                            // object, a huge or fractional number
      {0x13, 4, 200, 1, 19, 0x80, 0, 0, 0},                    // object, fraction, extreme int32
  };
  const std::vector<Bytes> functionPatterns = {
      {0x02, 2, 20, 2, 10}, {0x04, 2, 10, 2, 20, 2, 30, 2, 40}, {0x03, 4, 127, 0, 4, 0, 1, 4, 1, 2},
      {0x01, 11, 0},        {0x01, 11, 1},                       {0x01, 11, 3},
      {0x01, 11, 6},        {0x01, 12, 0},                       {0x01, 12, 1},
      {0x01, 12, 4},        {0x01, 18},                          {0x00},
  };
  const uint8_t objects[] = {0, 3, 5, 7, 8, 1, 10};
  int n = 0;
  for (uint8_t mode = 0; mode < 4; ++mode) {
    for (int callable = 0; callable < 128; ++callable) {
      if (mode >= 2 && callable % 4 != 0) continue;
      Bytes bytes = {mode};
      auto call = [&](const Bytes& pattern, int object) {
        bytes.push_back(static_cast<uint8_t>(callable));
        bytes.push_back(pattern[0]);
        if (object >= 0) bytes.push_back(static_cast<uint8_t>(object));
        bytes.insert(bytes.end(), pattern.begin() + 1, pattern.end());
      };
      if (mode >= 2) {
        // The target runs at most 32 calls under collector stress: one object per seed, in turn.
        for (const Bytes& pattern : methodPatterns) call(pattern, objects[(callable / 4) % sizeof objects]);
      } else {
        for (uint8_t object : objects) {
          for (const Bytes& pattern : methodPatterns) call(pattern, object);
        }
      }
      for (const Bytes& pattern : functionPatterns) call(pattern, -1);
      seed(out, "calls-" + std::to_string(n++), bytes);
    }
  }
  uint32_t state = 2463534242u;
  for (int i = 0; i < 32; ++i) {
    std::vector<uint8_t> bytes;
    size_t length = 16 + static_cast<size_t>(i) * 24;
    for (size_t k = 0; k < length; ++k) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      bytes.push_back(static_cast<uint8_t>(state));
    }
    seed(out, "random-" + std::to_string(i), bytes);
  }
}

std::string makeDirectory(const std::string& root, const char* name) {
  std::string path = root + "/" + name;
  mkdir(path.c_str(), 0755);
  return path;
}

// A WAV file of integer samples with the given layout: a tone with some noise over it, as long as
// seconds asks, and an extra chunk before the samples as many writers put there.
std::vector<uint8_t> wavOf(int channels, int bits, int rate, double seconds) {
  const uint32_t frames = static_cast<uint32_t>(rate * seconds);
  const uint32_t frameBytes = static_cast<uint32_t>(channels * bits / 8);
  const uint32_t dataBytes = frames * frameBytes;
  std::vector<uint8_t> out;
  auto text = [&](const char* t) { out.insert(out.end(), t, t + 4); };
  auto u16 = [&](uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  text("RIFF");
  u32(4 + 24 + 12 + 8 + dataBytes);
  text("WAVE");
  text("fmt ");
  u32(16);
  u16(1);
  u16(static_cast<uint32_t>(channels));
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate) * frameBytes);
  u16(frameBytes);
  u16(static_cast<uint32_t>(bits));
  text("LIST");
  u32(4);
  text("INFO");
  text("data");
  u32(dataBytes);
  uint32_t noise = 7;
  for (uint32_t frame = 0; frame < frames; ++frame) {
    for (int channel = 0; channel < channels; ++channel) {
      noise = noise * 1103515245u + 12345u;
      const int tone = (frame / (40u + 10u * static_cast<uint32_t>(channel))) % 2 ? 9000 : -9000;
      const int sample = tone + static_cast<int>((noise >> 16) % 2001) - 1000;
      if (bits == 8) {
        out.push_back(static_cast<uint8_t>(128 + sample / 256));
      } else {
        u16(static_cast<uint16_t>(static_cast<int16_t>(sample)));
      }
    }
  }
  return out;
}

// An 8-bit mono WAV of count samples at rate: the header writeWav makes, its fields changed.
std::vector<uint8_t> byteWave(uint32_t rate, uint32_t count) {
  std::vector<uint8_t> wave = writeWav({}, static_cast<int>(rate));
  auto put32 = [&](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) wave[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  put32(4, 36 + count);
  put32(28, rate);
  wave[32] = 1;
  wave[34] = 8;
  put32(40, count);
  for (uint32_t i = 0; i < count; ++i) wave.push_back(static_cast<uint8_t>(i / 20 % 2 ? 0xB0 : 0x50));
  return wave;
}

// Sound seeds: WAV files of the sizes games load (a few hundred kilobytes: the target runs with a
// -max_len to match), in each sample layout; WAVs, FLACs and a tracker module from the project's
// writers; and the signatures that pick the other decoders, so the fuzzer starts inside each. Some
// reach sizes where the library's converters overflowed (the WAV at 7 Hz crashed it before the
// rate was checked).
void soundSeeds(const std::string& out) {
  std::vector<int16_t> tone;
  for (int i = 0; i < 441; ++i) tone.push_back(static_cast<int16_t>((i / 50) % 2 ? 6000 : -6000));
  seed(out, "tone.wav", writeWav(tone, 44100));
  // The long ones in the mixer's own layout or close to it; the ones it must convert far (at
  // low rates, 8-bit) short, since converting is where the time of a load goes.
  seed(out, "effect-16bit-stereo-44100.wav", wavOf(2, 16, 44100, 1.5));
  seed(out, "effect-16bit-mono-44100.wav", wavOf(1, 16, 44100, 3.0));
  seed(out, "effect-16bit-mono-22050.wav", wavOf(1, 16, 22050, 0.5));
  seed(out, "voice-8bit-mono-11025.wav", wavOf(1, 8, 11025, 1.0));
  seed(out, "music-8bit-stereo-8000.wav", wavOf(2, 8, 8000, 1.0));
  seed(out, "effect-8000.wav", byteWave(8000, 64000));
  seed(out, "slow-7.wav", byteWave(7, 400000));
  std::vector<int16_t> levels;
  for (int i = 0; i < 64; ++i) levels.push_back(static_cast<int16_t>(i * 500 - 16000));
  seed(out, "frames.flac", writeFlac(levels, 44100));
  seed(out, "frames-8000.flac", writeFlac(levels, 8000, 4096));
  TrackerSong song;
  for (int i = 0; i < 16; ++i) song.sample.push_back(static_cast<int8_t>(i < 8 ? 90 : -90));
  song.speed = 1;
  song.tempo = 255;
  song.notes = {{0, 0, 428}, {8, 1, 320}, {16, 0, 214}};
  seed(out, "tune.mod", writeTrackerModule(song));
  const std::pair<const char*, std::string> signatures[] = {
      {"xm.xm", "Extended Module: "}, {"it.it", "IMPM"},      {"ogg.ogg", "OggS"},
      {"flac.flac", "fLaC"},          {"mid.mid", "MThd"},    {"mp3.mp3", "ID3"},
      {"aiff.aiff", std::string("FORM\0\0\0\0AIFF", 12)}, {"voc.voc", "Creative Voice File\x1a"},
  };
  for (const auto& [name, bytes] : signatures) seedText(out, name, bytes);
  std::vector<uint8_t> s3m(48, 0);
  for (char c : std::string("SCRM")) s3m.push_back(static_cast<uint8_t>(c));
  seed(out, "s3m.s3m", s3m);
}

// Big-endian fields, as outline font files store them.
struct SfntBytes {
  std::vector<uint8_t> bytes;
  void u16(int value) {
    bytes.push_back(static_cast<uint8_t>(value >> 8));
    bytes.push_back(static_cast<uint8_t>(value));
  }
  void u32(uint32_t value) {
    u16(static_cast<int>(value >> 16));
    u16(static_cast<int>(value & 0xFFFF));
  }
  void zeros(size_t count) { bytes.insert(bytes.end(), count, 0); }
};

// The largest power of two not above n, and its exponent: the search fields of font tables.
std::pair<int, int> searchPower(int n) {
  int power = 1, log = 0;
  while (power * 2 <= n) power *= 2, ++log;
  return {power, log};
}

// A character map of one format-4 subtable: one segment per character (codes below U+FFFF, in
// increasing order) and the closing one.
std::vector<uint8_t> characterMap(std::vector<std::pair<int, int>> mapped) {
  mapped.push_back({0xFFFF, 0});
  const int segments = static_cast<int>(mapped.size());
  const auto [power, log] = searchPower(segments);
  SfntBytes cmap;
  for (int field : {0, 1, 3, 1}) cmap.u16(field);
  cmap.u32(12);
  for (int field : {4, 16 + 8 * segments, 0, 2 * segments, 2 * power, log, 2 * segments - 2 * power}) cmap.u16(field);
  for (const auto& entry : mapped) cmap.u16(entry.first);
  cmap.u16(0);
  for (const auto& entry : mapped) cmap.u16(entry.first);
  for (const auto& entry : mapped) cmap.u16(entry.first == 0xFFFF ? 1 : entry.second - entry.first);
  for (int i = 0; i < segments; ++i) cmap.u16(0);
  return cmap.bytes;
}

std::vector<uint8_t> emptyNames() {
  SfntBytes name;
  for (int field : {0, 0, 6}) name.u16(field);
  return name.bytes;
}

std::vector<uint8_t> noGlyphNames() {
  SfntBytes post;
  post.u32(0x00030000);
  post.u32(0);
  post.u16(-100);
  post.u16(50);
  post.zeros(20);
  return post.bytes;
}

// The table directory and the tables, each on a four-byte boundary; tags in increasing order.
std::vector<uint8_t> assembleSfnt(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& tables) {
  const int count = static_cast<int>(tables.size());
  const auto [power, log] = searchPower(count);
  SfntBytes file;
  file.u32(0x00010000);
  for (int field : {count, 16 * power, log, 16 * count - 16 * power}) file.u16(field);
  uint32_t offset = static_cast<uint32_t>(12 + 16 * count);
  for (const auto& [tag, table] : tables) {
    uint32_t sum = 0;
    for (size_t i = 0; i < table.size(); ++i) sum += static_cast<uint32_t>(table[i]) << (24 - 8 * (i % 4));
    for (int i = 0; i < 4; ++i) file.bytes.push_back(static_cast<uint8_t>(tag[static_cast<size_t>(i)]));
    file.u32(sum);
    file.u32(offset);
    file.u32(static_cast<uint32_t>(table.size()));
    offset += static_cast<uint32_t>((table.size() + 3) & ~size_t{3});
  }
  for (const auto& entry : tables) {
    file.bytes.insert(file.bytes.end(), entry.second.begin(), entry.second.end());
    file.zeros((4 - entry.second.size() % 4) % 4);
  }
  return file.bytes;
}

struct OutlinePoint {
  int x, y;
  bool onCurve;
};
struct OutlineGlyph {
  std::vector<std::vector<OutlinePoint>> contours;
  std::vector<std::array<int, 3>> parts;  // a composite's glyph index, x and y offsets
  int advance = 600;
  int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// A TrueType font of six glyphs in a few hundred bytes: a box (.notdef), a triangle with a hole, a
// round shape of quadratic curves reaching below the baseline, a bar, a glyph made of the round
// shape and the bar, and one whose outline reaches some fifteen em beyond its advance on either side. Mapped from
// 'A', 'g', '|', U+20AC and 'W', the characters the target draws. The fuzzer's changes to so small
// a file land in the tables and outlines rather than in the depths of a large face.
std::vector<uint8_t> smallTrueType(int unitsPerEm) {
  std::vector<OutlineGlyph> glyphs(6);
  glyphs[0].contours = {{{100, 0, true}, {100, 700, true}, {500, 700, true}, {500, 0, true}}};
  glyphs[1].contours = {{{50, 0, true}, {300, 700, true}, {550, 0, true}},
                        {{200, 100, true}, {400, 100, true}, {300, 400, true}}};
  glyphs[2].contours = {{{300, -150, true}, {50, -150, false}, {50, 100, true}, {50, 350, false}, {300, 350, true},
                         {550, 350, false}, {550, 100, true}, {550, -150, false}}};
  glyphs[3].contours = {{{250, -200, true}, {250, 800, true}, {320, 800, true}, {320, -200, true}}};
  glyphs[4].parts = {{2, 0, 0}, {3, 200, 0}};
  glyphs[5].contours = {{{-15000, -12000, true}, {-15000, 15000, true}, {15000, 15000, true}, {15000, -12000, true}}};
  for (OutlineGlyph& glyph : glyphs) {
    bool first = true;
    for (const auto& contour : glyph.contours) {
      for (const OutlinePoint& p : contour) {
        glyph.xMin = first ? p.x : std::min(glyph.xMin, p.x);
        glyph.yMin = first ? p.y : std::min(glyph.yMin, p.y);
        glyph.xMax = first ? p.x : std::max(glyph.xMax, p.x);
        glyph.yMax = first ? p.y : std::max(glyph.yMax, p.y);
        first = false;
      }
    }
  }
  glyphs[4].xMin = 50, glyphs[4].yMin = -200, glyphs[4].xMax = 550, glyphs[4].yMax = 800;

  SfntBytes glyf, loca, hmtx;
  int maxPoints = 0, maxContours = 0;
  for (const OutlineGlyph& glyph : glyphs) {
    loca.u16(static_cast<int>(glyf.bytes.size() / 2));
    hmtx.u16(glyph.advance);
    hmtx.u16(glyph.xMin);
    glyf.u16(glyph.parts.empty() ? static_cast<int>(glyph.contours.size()) : -1);
    for (int bound : {glyph.xMin, glyph.yMin, glyph.xMax, glyph.yMax}) glyf.u16(bound);
    if (!glyph.parts.empty()) {
      for (size_t i = 0; i < glyph.parts.size(); ++i) {
        // Word arguments that are offsets, and whether another part follows.
        glyf.u16(0x0003 | (i + 1 < glyph.parts.size() ? 0x0020 : 0));
        for (int field : glyph.parts[i]) glyf.u16(field);
      }
    } else {
      int points = 0;
      for (const auto& contour : glyph.contours) {
        points += static_cast<int>(contour.size());
        glyf.u16(points - 1);
      }
      maxPoints = std::max(maxPoints, points);
      maxContours = std::max(maxContours, static_cast<int>(glyph.contours.size()));
      glyf.u16(0);  // no instructions
      for (const auto& contour : glyph.contours) {
        for (const OutlinePoint& p : contour) glyf.bytes.push_back(p.onCurve ? 1 : 0);
      }
      // Two-byte deltas (no short-vector flags), x for every point and then y.
      for (bool xs : {true, false}) {
        int previous = 0;
        for (const auto& contour : glyph.contours) {
          for (const OutlinePoint& p : contour) {
            glyf.u16((xs ? p.x : p.y) - previous);
            previous = xs ? p.x : p.y;
          }
        }
      }
    }
    if (glyf.bytes.size() % 2) glyf.bytes.push_back(0);
  }
  loca.u16(static_cast<int>(glyf.bytes.size() / 2));

  SfntBytes head;
  head.u32(0x00010000);
  head.u32(0x00010000);
  head.u32(0);
  head.u32(0x5F0F3CF5);
  head.u16(3);
  head.u16(unitsPerEm);
  head.zeros(16);
  for (int bound : {-15000, -12000, 15000, 15000}) head.u16(bound);
  for (int field : {0, 6, 2, 0, 0}) head.u16(field);  // style, smallest size, direction, short loca, format

  SfntBytes hhea;
  hhea.u32(0x00010000);
  for (int field : {800, -200, 0, 600, -15000, -14400, 15000, 1, 0, 0, 0, 0, 0, 0, 0}) hhea.u16(field);
  hhea.u16(static_cast<int>(glyphs.size()));

  SfntBytes maxp;
  maxp.u32(0x00010000);
  for (int field : {static_cast<int>(glyphs.size()), maxPoints, maxContours, 12, 3, 2, 0, 0, 0, 0, 0, 0, 2, 1}) {
    maxp.u16(field);
  }

  return assembleSfnt({{"cmap", characterMap({{'A', 1}, {'W', 5}, {'g', 2}, {'|', 3}, {0x20AC, 4}})},
                       {"glyf", glyf.bytes},
                       {"head", head.bytes},
                       {"hhea", hhea.bytes},
                       {"hmtx", hmtx.bytes},
                       {"loca", loca.bytes},
                       {"maxp", maxp.bytes},
                       {"name", emptyNames()},
                       {"post", noGlyphNames()}});
}

// A few simple glyphs of a real face with their hinting programs: the face's own outlines and
// instructions, its font and size programs and control values, in a file of a few kilobytes with
// a new character map, glyph index and metrics. Composite glyphs are left out; empty when the face
// lacks a table or a field lies outside it.
std::vector<uint8_t> realGlyphs(const std::vector<uint8_t>& face, const std::vector<int>& codes) {
  struct Table {
    size_t offset = 0, length = 0;
  };
  auto u16 = [&](size_t at) -> int { return at + 2 <= face.size() ? face[at] << 8 | face[at + 1] : -1; };
  auto u32 = [&](size_t at) -> int64_t {
    return at + 4 <= face.size() ? int64_t{u16(at)} << 16 | u16(at + 2) : -1;
  };
  auto find = [&](const char* tag, Table* table) {
    for (int i = 0; i < u16(4); ++i) {
      const size_t record = 12 + 16 * static_cast<size_t>(i);
      if (record + 16 > face.size() || std::memcmp(&face[record], tag, 4) != 0) continue;
      table->offset = static_cast<size_t>(u32(record + 8));
      table->length = static_cast<size_t>(u32(record + 12));
      return table->offset <= face.size() && table->length <= face.size() - table->offset;
    }
    return false;
  };
  auto copy = [&](const Table& table) {
    return std::vector<uint8_t>(face.begin() + static_cast<ptrdiff_t>(table.offset),
                                face.begin() + static_cast<ptrdiff_t>(table.offset + table.length));
  };
  Table head, hhea, maxp, loca, glyf, hmtx, cmap, cvt, fpgm, prep;
  if (face.size() < 12 || !find("head", &head) || head.length < 54 || !find("hhea", &hhea) || hhea.length < 36 ||
      !find("maxp", &maxp) || maxp.length < 32 || !find("loca", &loca) || !find("glyf", &glyf) ||
      !find("hmtx", &hmtx) || !find("cmap", &cmap) || !find("cvt ", &cvt) || !find("fpgm", &fpgm) ||
      !find("prep", &prep)) {
    return {};
  }
  const bool longOffsets = u16(head.offset + 50) == 1;
  const int glyphCount = u16(maxp.offset + 4);
  const int horizontalMetrics = u16(hhea.offset + 34);
  // The Windows Unicode subtable of format 4, where the code's segment gives the glyph.
  size_t subtable = 0;
  for (int i = 0; i < u16(cmap.offset + 2); ++i) {
    const size_t record = cmap.offset + 4 + 8 * static_cast<size_t>(i);
    if (u16(record) == 3 && u16(record + 2) == 1 && u16(cmap.offset + static_cast<size_t>(u32(record + 4))) == 4) {
      subtable = cmap.offset + static_cast<size_t>(u32(record + 4));
    }
  }
  if (subtable == 0) return {};
  auto glyphOf = [&](int code) {
    const size_t segments = static_cast<size_t>(u16(subtable + 6)) / 2;
    for (size_t i = 0; i < segments; ++i) {
      const size_t ends = subtable + 14, starts = ends + 2 * segments + 2;
      const size_t deltas = starts + 2 * segments, ranges = deltas + 2 * segments;
      if (code > u16(ends + 2 * i) || code < u16(starts + 2 * i)) continue;
      const int range = u16(ranges + 2 * i);
      const int glyph = range == 0 ? code : u16(ranges + 2 * i + static_cast<size_t>(range) +
                                                2 * static_cast<size_t>(code - u16(starts + 2 * i)));
      return glyph <= 0 ? 0 : (glyph + u16(deltas + 2 * i)) & 0xFFFF;
    }
    return 0;
  };
  auto glyphData = [&](int glyph, std::vector<uint8_t>* out) {
    if (glyph < 0 || glyph >= glyphCount) return false;
    const size_t at = static_cast<size_t>(glyph);
    const int64_t begin = longOffsets ? u32(loca.offset + 4 * at) : 2 * int64_t{u16(loca.offset + 2 * at)};
    const int64_t end = longOffsets ? u32(loca.offset + 4 * at + 4) : 2 * int64_t{u16(loca.offset + 2 * at + 2)};
    if (begin < 0 || end < begin + 10 || static_cast<size_t>(end) > glyf.length) return false;
    const size_t start = glyf.offset + static_cast<size_t>(begin);
    if (static_cast<int16_t>(u16(start)) < 0) return false;  // composite
    out->assign(face.begin() + static_cast<ptrdiff_t>(start), face.begin() + static_cast<ptrdiff_t>(glyf.offset) + end);
    return true;
  };
  auto metricsOf = [&](int glyph, SfntBytes* out) {
    const size_t last = static_cast<size_t>(std::max(horizontalMetrics, 1) - 1);
    const size_t at = std::min(static_cast<size_t>(glyph), last);
    out->u16(u16(hmtx.offset + 4 * at));
    out->u16(static_cast<size_t>(glyph) <= last ? u16(hmtx.offset + 4 * at + 2)
                                                : u16(hmtx.offset + 4 * (last + 1) + 2 * (static_cast<size_t>(glyph) - last - 1)));
  };

  SfntBytes newGlyf, newLoca, newHmtx;
  std::vector<std::pair<int, int>> mapped;
  std::vector<uint8_t> data;
  int kept = 0;
  for (int code : codes) {
    const int glyph = code < 0 ? 0 : glyphOf(code);
    if ((code >= 0 && glyph == 0) || !glyphData(glyph, &data)) continue;
    newLoca.u32(static_cast<uint32_t>(newGlyf.bytes.size()));
    newGlyf.bytes.insert(newGlyf.bytes.end(), data.begin(), data.end());
    newGlyf.zeros((4 - data.size() % 4) % 4);
    metricsOf(glyph, &newHmtx);
    if (code >= 0) mapped.push_back({code, kept});
    ++kept;
  }
  newLoca.u32(static_cast<uint32_t>(newGlyf.bytes.size()));
  if (mapped.empty()) return {};
  std::sort(mapped.begin(), mapped.end());

  std::vector<uint8_t> newHead = copy(head), newHhea = copy(hhea), newMaxp = copy(maxp);
  newHead[50] = 0, newHead[51] = 1;  // long glyph offsets
  newHhea[34] = static_cast<uint8_t>(kept >> 8), newHhea[35] = static_cast<uint8_t>(kept);
  newMaxp[4] = static_cast<uint8_t>(kept >> 8), newMaxp[5] = static_cast<uint8_t>(kept);
  return assembleSfnt({{"cmap", characterMap(mapped)},
                       {"cvt ", copy(cvt)},
                       {"fpgm", copy(fpgm)},
                       {"glyf", newGlyf.bytes},
                       {"head", newHead},
                       {"hhea", newHhea},
                       {"hmtx", newHmtx.bytes},
                       {"loca", newLoca.bytes},
                       {"maxp", newMaxp},
                       {"name", emptyNames()},
                       {"post", noGlyphNames()},
                       {"prep", copy(prep)}});
}

}  // namespace

// Outline fonts: small ones written here, and a few glyphs of two bundled faces with their hinting.
static void trueTypeSeeds(const std::string& dir) {
  seed(dir, "small.ttf", smallTrueType(1000));
  seed(dir, "small-tiny-em.ttf", smallTrueType(16));
  for (BundledFace face : {BundledFace::Mono, BundledFace::Serif}) {
    std::string path = bundledFacesFolder() + "/" + bundledFaceFile(face);
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
      std::fprintf(stderr, "%s not found: the outline font corpus has only the written fonts\n", path.c_str());
      return;
    }
    std::vector<uint8_t> bytes;
    int c;
    while ((c = std::fgetc(file)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
    // .notdef, then the characters the target draws and a few more shapes. The whole faces are
    // not seeds: at some 350 KB, each run on one cost several times a run on these.
    std::vector<uint8_t> glyphs = realGlyphs(bytes, {-1, 'A', 'W', 'g', 'j', 'Q', '@', '%', '|', 0xE9, 0x20AC});
    if (glyphs.empty()) {
      std::fprintf(stderr, "%s: its glyphs could not be copied\n", path.c_str());
      std::exit(1);
    }
    seed(dir, std::string("glyphs-of-") + bundledFaceFile(face), glyphs);
  }
}

#if MORVANE_HAVE_LIBZIP
static uint32_t crc32Of(const std::string& bytes) {
  uint32_t crc = 0xffffffffu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// width may exceed 4: a run of zero fields written at once.
static void appendLittleEndian(std::string* bytes, uint32_t value, int width) {
  for (int i = 0; i < width; ++i, value >>= 8) bytes->push_back(static_cast<char>(value & 0xff));
}

// An archive whose stored entries give their sizes after their data, as a writer that cannot seek
// makes them (general-purpose bit 3): local headers with zero CRC and sizes, then a descriptor.
// libzip's writer never makes one.
static std::string zipSizedAfterData(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string bytes, central;
  for (const auto& [name, contents] : files) {
    const uint32_t offset = static_cast<uint32_t>(bytes.size());
    const uint32_t crc = crc32Of(contents), size = static_cast<uint32_t>(contents.size());
    bytes += "PK\3\4";
    appendLittleEndian(&bytes, 20, 2);  // version needed
    appendLittleEndian(&bytes, 8, 2);   // flags: sizes after the data
    appendLittleEndian(&bytes, 0, 2);   // stored
    appendLittleEndian(&bytes, 0, 4);   // time and date
    appendLittleEndian(&bytes, 0, 12);  // CRC and sizes, all zero
    appendLittleEndian(&bytes, static_cast<uint32_t>(name.size()), 2);
    appendLittleEndian(&bytes, 0, 2);
    bytes += name + contents + "PK\7\x08";
    appendLittleEndian(&bytes, crc, 4);
    appendLittleEndian(&bytes, size, 4);
    appendLittleEndian(&bytes, size, 4);
    central += "PK\1\2";
    appendLittleEndian(&central, 20, 2);  // made by
    appendLittleEndian(&central, 20, 2);
    appendLittleEndian(&central, 8, 2);
    appendLittleEndian(&central, 0, 2);
    appendLittleEndian(&central, 0, 4);
    appendLittleEndian(&central, crc, 4);
    appendLittleEndian(&central, size, 4);
    appendLittleEndian(&central, size, 4);
    appendLittleEndian(&central, static_cast<uint32_t>(name.size()), 2);
    appendLittleEndian(&central, 0, 12);  // extra, comment, disk, attributes
    appendLittleEndian(&central, offset, 4);
    central += name;
  }
  const uint32_t centralOffset = static_cast<uint32_t>(bytes.size());
  bytes += central + "PK\5\6";
  appendLittleEndian(&bytes, 0, 4);  // disks
  appendLittleEndian(&bytes, static_cast<uint32_t>(files.size()), 2);
  appendLittleEndian(&bytes, static_cast<uint32_t>(files.size()), 2);
  appendLittleEndian(&bytes, static_cast<uint32_t>(central.size()), 4);
  appendLittleEndian(&bytes, centralOffset, 4);
  appendLittleEndian(&bytes, 0, 2);
  return bytes;
}
#endif

// Zip archives of games, written by libzip: zipped as their folder, flat, with Windows and Mac
// habits, stored and compressed; and one with each entry's sizes after its data.
static void zipSeeds(const std::string& dir) {
#if MORVANE_HAVE_LIBZIP
  const std::string script = "screen:print(10, 10, 'hello', Color.new(255, 255, 255)) screen.flip()\n";
  const std::vector<std::vector<ZipItem>> archives = {
      {{"game/", ""}, {"game/morvane.lua", "screen_res = 1 index = 'main.lua'"}, {"game/main.lua", script},
       {"game/data/", ""}, {"game/data/level.txt", "1 2 3 4 5 6 7 8 9\n"}},
      {{"index.lua", script, 0, true}, {"LEVELS/Easy.txt", "easy", 0, true}, {"sounds/", ""}},
      {{"Game\\Index.lua", script}, {"Game\\lib\\util.lua", "return {}"}},
      {{"card/script.lua", script}, {"__MACOSX/card/._script.lua", "details"}, {"card/level.bin", std::string(300, 'x')}},
  };
  int number = 0;
  for (const std::vector<ZipItem>& items : archives) {
    const std::string bytes = zipBytes(items);
    if (bytes.empty()) {
      std::fprintf(stderr, "libzip could not write a seed archive\n");
      std::exit(1);
    }
    seed(dir, "game-" + std::to_string(++number) + ".zip", std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }
  const std::string sizedAfter =
      zipSizedAfterData({{"game/index.lua", script}, {"game/data/", ""}, {"game/data/level.txt", "1 2 3\n"}});
  seed(dir, "sized-after-data.zip", std::vector<uint8_t>(sizedAfter.begin(), sizedAfter.end()));
#else
  (void)dir;
  std::fprintf(stderr, "built without libzip: no zip archive seeds\n");
#endif
}

// The leak check's files: a 64 x 48 picture as PNG and as JPEG, and a font of printable ASCII.
int writeLeakFixtures(const std::string& out) {
  mkdir(out.c_str(), 0755);
  seed(out, "picture.png", makePng(64, 48, 6, 8, false));
  seed(out, "font.mfont", makeFont(32, 126, 1, 12));
  std::string ppm = out + "/.picture.ppm";
  writePpm(ppm, 64, 48);
  int status = std::system(("cjpeg -quality 80 -outfile " + out + "/picture.jpg " + ppm).c_str());
  std::remove(ppm.c_str());
  return status == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--leak-fixtures") return writeLeakFixtures(argv[2]);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTDIR | --leak-fixtures DIR\n", argv[0]);
    return 64;
  }
  std::string root = argv[1];
  mkdir(root.c_str(), 0755);
  std::string jpeg = makeDirectory(root, "fuzz_jpeg");
  jpegSeeds(jpeg);
  pngSeeds(makeDirectory(root, "fuzz_png"));
  fontSeeds(makeDirectory(root, "fuzz_font"));
  trueTypeSeeds(makeDirectory(root, "fuzz_truetype"));
  utf8Seeds(makeDirectory(root, "fuzz_utf8"));
  scriptSeeds(makeDirectory(root, "fuzz_script_api"));
  soundSeeds(makeDirectory(root, "fuzz_sound"));
  zipSeeds(makeDirectory(root, "fuzz_zip"));
  std::printf("wrote %d seed files into %s\n", gWritten, root.c_str());
  return 0;
}
