// Writes the seed corpora of the fuzz targets: valid files of every kind the project reads (JPEGs
// made by cjpeg from generated pictures, PNGs of every colour type and depth, font files from the
// project's writer), UTF-8 texts and script API call sequences. Usage: fuzz_corpus OUTDIR; with
// --leak-fixtures DIR it writes the files of the leak check instead.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "files/sound_write.h"
#include "files/truetype_font.h"
#include "fuzz/fuzz_support.h"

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
  if (std::system("command -v cjpeg >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "cjpeg not found: the JPEG corpus has only the built-in seed\n");
    return;
  }
  struct Size {
    int width, height;
  };
  const Size sizes[] = {{1, 1}, {7, 5}, {16, 16}, {33, 17}, {64, 48}};
  // Baseline files the decoder takes, and the kinds it must refuse cleanly (progressive,
  // arithmetic, grey-scale, restart intervals).
  const char* const options[] = {
      "-quality 75",         "-quality 10 -sample 1x1", "-quality 95 -sample 2x1", "-quality 50 -sample 1x2",
      "-quality 100 -sample 2x2", "-optimize -quality 60",   "-baseline -quality 5",     "-progressive",
      "-arithmetic",          "-grayscale",               "-restart 1",               "-rgb",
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
      for (uint8_t object : objects) {
        for (const Bytes& pattern : methodPatterns) call(pattern, object);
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

// Sound seeds: WAVs, FLACs and a tracker module from the project's writers, and the signatures that
// pick the other decoders, so the fuzzer starts inside each of them. Some are of an effect's real
// size, so that mutations reach sizes where the library's converters overflowed (the WAV at 7 Hz
// crashed it before the rate was checked).
void soundSeeds(const std::string& out) {
  std::vector<int16_t> tone;
  for (int i = 0; i < 441; ++i) tone.push_back(static_cast<int16_t>((i / 50) % 2 ? 6000 : -6000));
  seed(out, "tone.wav", writeWav(tone, 44100));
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

}  // namespace

// The bundled faces as they are, and cut short: the only outline fonts the build has.
static void trueTypeSeeds(const std::string& dir) {
  for (BundledFace face : {BundledFace::Mono, BundledFace::Serif}) {
    std::string path = bundledFacesFolder() + "/" + bundledFaceFile(face);
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
      std::fprintf(stderr, "%s not found: the outline font corpus is left empty\n", path.c_str());
      return;
    }
    std::vector<uint8_t> bytes;
    int c;
    while ((c = std::fgetc(file)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
    seed(dir, bundledFaceFile(face), bytes);
    bytes.resize(bytes.size() / 3);
    seed(dir, std::string("cut-") + bundledFaceFile(face), bytes);
  }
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
  std::printf("wrote %d seed files into %s\n", gWritten, root.c_str());
  return 0;
}
