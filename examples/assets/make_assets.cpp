// Draws the example games' pictures: the demo's sprites and the card game's suits as RGBA PNG
// files, and the demo's background as a PPM that the build turns into a JPEG; and makes the card
// game's sounds, a WAV effect and a tracker tune. Everything is computed here, so the pictures and
// sounds are the same on every machine.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "files/png_write.h"
#include "files/sound_write.h"

namespace {

struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;  // 0..1, straight (not premultiplied) alpha
};

struct Picture {
  int width = 0, height = 0;
  std::vector<Rgba> pixels;
};

Picture makePicture(int width, int height) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.assign(static_cast<size_t>(width) * height, Rgba{});
  return picture;
}

double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

uint8_t toByte(double v) { return static_cast<uint8_t>(std::lround(clamp01(v) * 255.0)); }

// Paints colour over a pixel with the given coverage ("over" compositing in straight alpha).
void paintOver(Picture& picture, int x, int y, Rgba colour, double coverage) {
  if (x < 0 || y < 0 || x >= picture.width || y >= picture.height || coverage <= 0) return;
  Rgba& d = picture.pixels[static_cast<size_t>(y) * picture.width + x];
  double sa = clamp01(colour.a * coverage);
  double outA = sa + d.a * (1 - sa);
  if (outA <= 0) return;
  d.r = (colour.r * sa + d.r * d.a * (1 - sa)) / outA;
  d.g = (colour.g * sa + d.g * d.a * (1 - sa)) / outA;
  d.b = (colour.b * sa + d.b * d.a * (1 - sa)) / outA;
  d.a = outA;
}

// Edges are anti-aliased by counting 4 x 4 samples per pixel inside the shape.
template <typename Inside>
void fillShape(Picture& picture, Rgba colour, Inside inside) {
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      int hits = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx)
          if (inside(x + (sx + 0.5) / 4.0, y + (sy + 0.5) / 4.0)) ++hits;
      paintOver(picture, x, y, colour, hits / 16.0);
    }
  }
}

bool insideStar(double x, double y, double cx, double cy, double outer, double inner) {
  const double kPi = 3.14159265358979323846;
  double angle = std::atan2(y - cy, x - cx) + kPi / 2;  // one point straight up
  double distance = std::hypot(x - cx, y - cy);
  double sector = 2 * kPi / 5;
  double t = std::fmod(angle + 10 * sector, sector) / sector;  // 0 at a point, 0.5 between points
  double edge = t < 0.5 ? outer + (inner - outer) * (t * 2) : inner + (outer - inner) * ((t - 0.5) * 2);
  return distance <= edge;
}

bool writePng(const std::string& name, const Picture& picture) {
  std::vector<uint32_t> words(picture.pixels.size());
  for (size_t i = 0; i < words.size(); ++i) {
    const Rgba& p = picture.pixels[i];
    words[i] = static_cast<uint32_t>(toByte(p.r)) | static_cast<uint32_t>(toByte(p.g)) << 8 |
               static_cast<uint32_t>(toByte(p.b)) << 16 | static_cast<uint32_t>(toByte(p.a)) << 24;
  }
  if (!writePngFile(name.c_str(), words.data(), picture.width, picture.height)) {
    std::fprintf(stderr, "make_assets: cannot write %s\n", name.c_str());
    return false;
  }
  return true;
}

// A falling star: a yellow five-pointed star inside a soft glow that fades to transparent.
Picture makeStar() {
  Picture star = makePicture(16, 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      double d = std::hypot(x + 0.5 - 8, y + 0.5 - 8);
      paintOver(star, x, y, Rgba{1.0, 0.95, 0.6, 0.45}, clamp01(1 - d / 8));
    }
  }
  fillShape(star, Rgba{1.0, 0.85, 0.2, 1}, [](double x, double y) { return insideStar(x, y, 8, 8.5, 7.5, 3.2); });
  fillShape(star, Rgba{1.0, 1.0, 0.85, 1}, [](double x, double y) { return insideStar(x, y, 8, 8.5, 3.5, 1.5); });
  return star;
}

// A rock: a lumpy grey-brown disc with a darker rim and two craters.
Picture makeRock() {
  Picture rock = makePicture(16, 16);
  auto radius = [](double angle) { return 6.6 + 0.8 * std::sin(3 * angle) + 0.4 * std::cos(5 * angle); };
  fillShape(rock, Rgba{0.30, 0.24, 0.20, 1}, [&](double x, double y) {
    return std::hypot(x - 8, y - 8) <= radius(std::atan2(y - 8, x - 8));
  });
  fillShape(rock, Rgba{0.55, 0.47, 0.40, 1}, [&](double x, double y) {
    return std::hypot(x - 7.4, y - 7.4) <= radius(std::atan2(y - 8, x - 8)) - 1.4;
  });
  fillShape(rock, Rgba{0.36, 0.30, 0.26, 1}, [](double x, double y) { return std::hypot(x - 6, y - 6) <= 1.8; });
  fillShape(rock, Rgba{0.36, 0.30, 0.26, 1}, [](double x, double y) { return std::hypot(x - 10, y - 10) <= 1.3; });
  return rock;
}

// The player's catcher: a cyan bowl with a lighter rim, 40 x 20, open at the top.
Picture makeCatcher() {
  Picture catcher = makePicture(40, 20);
  fillShape(catcher, Rgba{0.10, 0.55, 0.75, 1}, [](double x, double y) {
    double dx = (x - 20) / 19.0, dy = (y - 4) / 15.0;
    return y >= 4 && dx * dx + dy * dy <= 1;
  });
  fillShape(catcher, Rgba{0.55, 0.90, 1.0, 1}, [](double x, double y) {
    return y >= 2 && y <= 6 && x >= 1 && x <= 39;
  });
  fillShape(catcher, Rgba{1, 1, 1, 0.35}, [](double x, double y) {
    double dx = (x - 12) / 5.0, dy = (y - 10) / 3.0;
    return dx * dx + dy * dy <= 1;
  });
  return catcher;
}

bool insideHeart(double x, double y, double cx, double cy, double size) {
  double u = (x - cx) / size, v = (cy - y) / size;  // up is positive
  double a = u * u + v * v - 0.6;
  return a * a * a - u * u * v * v * v <= 0;
}

// A life: a small red heart.
Picture makeHeart() {
  Picture heart = makePicture(12, 12);
  fillShape(heart, Rgba{0.90, 0.15, 0.25, 1}, [](double x, double y) { return insideHeart(x, y, 6, 6.5, 5.5); });
  return heart;
}

// The card game's four suits side by side, 32 x 32 each: hearts, diamonds, clubs, spades. The game
// shows them large on its title and cuts them out for the card faces.
Picture makeSuits() {
  Picture suits = makePicture(128, 32);
  const Rgba red{0.85, 0.10, 0.15, 1}, black{0.08, 0.08, 0.12, 1};
  fillShape(suits, red, [](double x, double y) { return insideHeart(x, y, 16, 17, 14); });
  fillShape(suits, red, [](double x, double y) { return std::fabs(x - 48) / 11 + std::fabs(y - 16) / 15 <= 1; });
  fillShape(suits, black, [](double x, double y) {
    return std::hypot(x - 80, y - 9) <= 6.5 || std::hypot(x - 73, y - 17) <= 6.5 || std::hypot(x - 87, y - 17) <= 6.5 ||
           (std::fabs(x - 80) <= 2 && y >= 12 && y <= 27) || (y >= 26 && y <= 29 && std::fabs(x - 80) <= 6);
  });
  fillShape(suits, black, [](double x, double y) {
    return insideHeart(x, 32 - y, 112, 18, 11) || (std::fabs(x - 112) <= 1.5 && y >= 16 && y <= 27) ||
           (y >= 26 && y <= 29 && std::fabs(x - 112) <= 6);
  });
  return suits;
}

uint32_t nextRandom(uint32_t* state) {
  *state = *state * 1664525u + 1013904223u;
  return *state >> 8;
}

// The night sky behind the demo: a gradient, stars, a moon, two mountain ranges and the ground.
bool writeBackground(const std::string& name) {
  const int kWidth = 480, kHeight = 272;
  Picture sky = makePicture(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    double t = y / double(kHeight - 1);
    for (int x = 0; x < kWidth; ++x) {
      sky.pixels[static_cast<size_t>(y) * kWidth + x] = Rgba{0.03 + 0.28 * t, 0.02 + 0.10 * t, 0.12 + 0.25 * t, 1};
    }
  }
  uint32_t seed = 20240601u;
  for (int i = 0; i < 220; ++i) {
    int x = static_cast<int>(nextRandom(&seed) % kWidth);
    int y = static_cast<int>(nextRandom(&seed) % 200);
    double brightness = 0.35 + (nextRandom(&seed) % 65) / 100.0;
    paintOver(sky, x, y, Rgba{brightness, brightness, brightness * 0.9 + 0.1, 1}, 1);
  }
  fillShape(sky, Rgba{0.95, 0.93, 0.80, 1}, [](double x, double y) { return std::hypot(x - 400, y - 52) <= 18; });
  fillShape(sky, Rgba{0.07, 0.04, 0.16, 1}, [](double x, double y) { return std::hypot(x - 409, y - 46) <= 15; });
  fillShape(sky, Rgba{0.10, 0.08, 0.20, 1}, [](double x, double y) {
    return y >= 190 - 28 * std::sin(x / 53.0) - 14 * std::sin(x / 17.0 + 1);
  });
  fillShape(sky, Rgba{0.05, 0.05, 0.10, 1}, [](double x, double y) {
    return y >= 220 - 18 * std::sin(x / 37.0 + 2) - 8 * std::cos(x / 11.0);
  });
  fillShape(sky, Rgba{0.09, 0.16, 0.10, 1}, [](double, double y) { return y >= 252; });

  FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) {
    std::fprintf(stderr, "make_assets: cannot write %s\n", name.c_str());
    return false;
  }
  std::fprintf(file, "P6\n%d %d\n255\n", kWidth, kHeight);
  for (const Rgba& p : sky.pixels) {
    uint8_t rgb[3] = {toByte(p.r), toByte(p.g), toByte(p.b)};
    std::fwrite(rgb, 1, 3, file);
  }
  return std::fclose(file) == 0;
}

bool writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) {
    std::fprintf(stderr, "make_assets: cannot write %s\n", name.c_str());
    return false;
  }
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// High Card's card flip: 120 ms of a falling chirp with a little noise, fading out.
std::vector<uint8_t> makeFlipSound() {
  const int rate = 22050, count = rate * 12 / 100;
  std::vector<int16_t> samples(count);
  uint32_t seed = 7u;
  double phase = 0;
  for (int i = 0; i < count; ++i) {
    const double t = i / double(count);
    phase += 2 * M_PI * (1400 - 900 * t) / rate;
    const double noise = (nextRandom(&seed) % 2001) / 1000.0 - 1;
    const double fade = (1 - t) * (1 - t);
    samples[i] = static_cast<int16_t>(std::lround(fade * (9000 * std::sin(phase) + 2500 * noise)));
  }
  return writeWav(samples, rate);
}

// High Card's tune: a soft square wave playing a short phrase on one channel (the left), which the
// game loops; the flip is heard in both.
std::vector<uint8_t> makeTune() {
  TrackerSong song;
  for (int i = 0; i < 32; ++i) song.sample.push_back(static_cast<int8_t>(i < 16 ? 40 : -40));
  song.speed = 6;
  song.tempo = 125;
  // C E G E, F A C A, E G B G, D F A F: periods of the middle octave and the one above.
  const int phrase[] = {428, 339, 285, 339, 404, 320, 269, 320, 339, 285, 226, 285, 381, 302, 254, 302};
  for (int i = 0; i < 16; ++i) song.notes.push_back({i * 4, 0, phrase[i]});
  return writeTrackerModule(song);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_assets OUTPUT_DIRECTORY\n");
    return 64;
  }
  std::string out = argv[1];
  bool ok = writePng(out + "/star.png", makeStar()) && writePng(out + "/rock.png", makeRock()) &&
            writePng(out + "/catcher.png", makeCatcher()) && writePng(out + "/heart.png", makeHeart()) &&
            writePng(out + "/suits.png", makeSuits()) &&
            writeBackground(out + "/background.ppm") && writeBytes(out + "/flip.wav", makeFlipSound()) &&
            writeBytes(out + "/tune.mod", makeTune());
  return ok ? 0 : 1;
}
