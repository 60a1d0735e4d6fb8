// Writes the pictures the decode benchmarks read: photo-like scenes (smooth light, soft shapes,
// hard edges, fractal texture and sensor noise) as PPM for a real JPEG encoder, and one RGBA PNG.
// Usage: morvane-bench-inputs DIR. Deterministic, so every run decodes the same files.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/png_write.h"

namespace {

// Builds each picture in memory and then writes it out: scene() computes every pixel from base
// colour, blobs, shapes, texture and grain, and main() passes the bytes to writePpm() or packs
// them into words for writePngFile(). The texture comes from a chain in which hash2() gives a
// value per lattice point, valueNoise() blends four of them and fractal() sums octaves. All
// randomness starts from fixed seeds, so changing a constant or the pixel order changes the files.
uint32_t hash2(int32_t x, int32_t y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  // The shifts fold high bits into the low ones, which matters because lattice() keeps only the
  // low 16 bits.
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  h ^= h >> 15;
  return h;
}

double lattice(int32_t x, int32_t y, uint32_t seed) { return (hash2(x, y, seed) & 0xFFFF) / 65535.0; }

// Smoothly interpolated lattice noise in 0..1.
double valueNoise(double x, double y, uint32_t seed) {
  // Floor, not truncation, keeps the fractions in 0..1 for negative coordinates too.
  const double fx = std::floor(x), fy = std::floor(y);
  const int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
  double tx = x - fx, ty = y - fy;
  // The curve is flat at 0 and 1, so neighbouring cells join without a crease; 0.25 becomes
  // 0.15625.
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  const double top = lattice(ix, iy, seed) * (1 - tx) + lattice(ix + 1, iy, seed) * tx;
  const double bottom = lattice(ix, iy + 1, seed) * (1 - tx) + lattice(ix + 1, iy + 1, seed) * tx;
  return top * (1 - ty) + bottom * ty;
}

// The six amplitudes run from 1/2 down to 1/64, so the sum stays within 0..0.984375. Each octave
// has its own seed, and the factor 2.03 keeps its lattice lines from falling on those of the
// octave before.
double fractal(double x, double y, uint32_t seed) {
  double sum = 0, amplitude = 0.5, frequency = 1;
  for (int octave = 0; octave < 6; ++octave) {
    sum += amplitude * valueNoise(x * frequency, y * frequency, seed + octave);
    amplitude *= 0.5;
    frequency *= 2.03;
  }
  return sum;
}

// Clamps before narrowing, since a plain cast would wrap: 260 gives 255, not 4.
uint8_t toByte(double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : std::lround(v)); }

// The centre is a fraction of width and height, the radius a fraction of the width; colours are on
// the 0..255 scale.
struct Blob {
  double x, y, radius, r, g, b;
};

// RGB bytes, rows from the top. Coordinates are relative, so every size shows the same scene.
std::vector<uint8_t> scene(int32_t width, int32_t height) {
  const Blob blobs[] = {{0.25, 0.55, 0.18, 200, 60, 40},  {0.7, 0.35, 0.22, 40, 120, 200},
                        {0.5, 0.8, 0.15, 230, 200, 70},   {0.85, 0.75, 0.1, 90, 200, 90},
                        {0.12, 0.2, 0.08, 250, 250, 240}, {0.4, 0.3, 0.12, 120, 60, 160}};
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  // One sequence runs through all pixels in row order, so the grain stays one pixel fine at every
  // size.
  uint32_t noise = 12345;
  const double scale = 12.0;  // texture features across the picture's width
  for (int32_t py = 0; py < height; ++py) {
    const double v = static_cast<double>(py) / height;
    for (int32_t px = 0; px < width; ++px) {
      const double u = static_cast<double>(px) / width;
      const double aspect = static_cast<double>(height) / width;
      // Sky fading into ground, lit from the upper left.
      double r = 70 + 120 * (1 - v), g = 110 + 90 * (1 - v), b = 150 + 90 * (1 - v);
      // A sharp horizon: blue drops from about 186 to 50 here.
      if (v > 0.6) {
        r = 90 + 40 * v;
        g = 80 + 30 * v;
        b = 50;
      }
      for (const Blob& blob : blobs) {
        // Scaling by the aspect measures both distances in picture widths, which keeps the blobs
        // round.
        const double dx = u - blob.x, dy = (v - blob.y) * aspect;
        // The weight is 1 at the centre and about 0.37 one radius away. Blobs blend in array
        // order, so a later one covers an earlier one.
        const double weight = std::exp(-(dx * dx + dy * dy) / (blob.radius * blob.radius));
        r += (blob.r - r) * weight;
        g += (blob.g - g) * weight;
        b += (blob.b - b) * weight;
      }
      // Hard-edged objects: a building and a sign.
      if (u > 0.55 && u < 0.68 && v > 0.28 && v < 0.62) {
        r = 160;
        g = 150;
        b = 140;
        // Dark windows in a grid of 60 columns per picture width and 40 rows per height.
        if (std::fmod(u * 60, 1.0) < 0.3 && std::fmod(v * 40, 1.0) < 0.4) r = g = b = 40;
      }
      if (u > 0.05 && u < 0.2 && v > 0.7 && v < 0.78) {
        r = 220;
        g = 30;
        b = 30;
      }
      // Added after the shapes, so they are textured too; subtracting 0.5 lets it darken as well
      // as lighten.
      const double texture = fractal(u * scale, v * scale * aspect, 7) - 0.5;
      r += texture * 70;
      g += texture * 60;
      b += texture * 50;
      noise = noise * 1103515245u + 12345u;
      // Four bits give -7.5..7.5 with a mean of zero. All three channels get the same grain, so it
      // varies brightness rather than hue.
      const double grain = static_cast<double>((noise >> 16) & 15) - 7.5;
      uint8_t* out = &rgb[(static_cast<size_t>(py) * width + px) * 3];
      out[0] = toByte(r + grain);
      out[1] = toByte(g + grain);
      out[2] = toByte(b + grain);
    }
  }
  return rgb;
}

bool writePpm(const std::string& name, const std::vector<uint8_t>& rgb, int32_t width, int32_t height) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) return false;
  std::fprintf(file, "P6\n%d %d\n255\n", width, height);
  const bool ok = std::fwrite(rgb.data(), 1, rgb.size(), file) == rgb.size();
  // The close comes first in the condition so that it also happens after a short write; its result
  // catches buffered bytes that could not be written.
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: morvane-bench-inputs DIR\n");
    return 64;
  }
  const std::string directory = argv[1];
  const int32_t sizes[][2] = {{480, 272}, {1024, 768}, {4000, 3000}};
  for (const auto& size : sizes) {
    const std::vector<uint8_t> rgb = scene(size[0], size[1]);
    const std::string name = directory + "/photo-" + std::to_string(size[0]) + "x" + std::to_string(size[1]) + ".ppm";
    if (!writePpm(name, rgb, size[0], size[1])) {
      std::fprintf(stderr, "cannot write %s\n", name.c_str());
      return 1;
    }
    // Only the middle size goes on to become a PNG as well.
    if (size[0] != 1024) continue;
    // The PNG: the same scene with alpha falling off towards the edges, as a cut-out sprite has.
    std::vector<uint32_t> words(static_cast<size_t>(size[0]) * size[1]);
    for (int32_t y = 0; y < size[1]; ++y) {
      for (int32_t x = 0; x < size[0]; ++x) {
        const size_t i = static_cast<size_t>(y) * size[0] + x;
        const double dx = (x - size[0] / 2.0) / (size[0] / 2.0), dy = (y - size[1] / 2.0) / (size[1] / 2.0);
        // Distance is 0 at the centre and 1 at the middle of an edge. Alpha is 255 up to distance
        // 0.3, 77 at the middle of the left edge, and 0 in the corners, where the negative value
        // is clamped.
        const uint32_t alpha = toByte(255 * (1.3 - std::sqrt(dx * dx + dy * dy)));
        // Red sits in the lowest byte and alpha in the highest: red 16, green 32, blue 48 at full
        // alpha make 0xFF302010. The colours are not multiplied by alpha.
        words[i] = alpha << 24 | uint32_t{rgb[i * 3 + 2]} << 16 | uint32_t{rgb[i * 3 + 1]} << 8 | rgb[i * 3];
      }
    }
    const std::string png = directory + "/photo-1024x768-rgba.png";
    if (!writePngFile(png.c_str(), words.data(), size[0], size[1])) {
      std::fprintf(stderr, "cannot write %s\n", png.c_str());
      return 1;
    }
  }
  return 0;
}
