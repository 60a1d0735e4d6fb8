// A level load's decodes: our JPEG decoder against libjpeg-turbo (accurate integer transform,
// no fancy upsampling) and stb_image, and our PNG load against libpng's own simplified reader.
// Every decoder starts from the file's bytes in memory and ends with RGBA pixels it allocated.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>
#include <stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "draw/cpu_features.h"
#include "draw/surface.h"
#include "files/image_load.h"
#include "files/jpeg_decoder.h"

namespace {

// Holds one encoded file whole. The benchmarks read it through a pointer in every iteration, so
// disk time stays out of the timings.
struct FileBytes {
  std::vector<uint8_t> bytes;
};

// Appends to out, so out must arrive empty. After a failure it may hold part of the file, and
// loadInput then deletes it.
bool readFile(const std::string& name, FileBytes* out) {
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (!file) return false;
  uint8_t buffer[1 << 16];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    out->bytes.insert(out->bytes.end(), buffer, buffer + got);
  }
  // fread returns 0 both at the end of the file and on an error, so ferror has to tell them apart,
  // and it must be asked before fclose. An empty file counts as a failure too.
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok && !out->bytes.empty();
}

// Decoding and freeing are both timed, as they are for the peers. After SkipWithError a range-for
// loop must be left by hand, hence the break.
void jpegOurs(benchmark::State& state, const FileBytes* file) {
  for (auto _ : state) {
    Surface* surface = decodeJpegBytes(file->bytes.data(), file->bytes.size());
    if (!surface) {
      state.SkipWithError("our decoder refused the file");
      break;
    }
    benchmark::DoNotOptimize(surface->pixels);
    freeSurface(surface);
  }
}

// Our decoder at one vector level (at most the processor's).
template <VectorLevel kLevel>
void jpegAtLevel(benchmark::State& state, const FileBytes* file) {
  // The limit is state that outlives this call, so it is set before the loop and raised again
  // after it. A refused file only breaks out of jpegOurs's loop, so the limit is raised in that
  // case as well.
  limitVectorLevel(kLevel);
  jpegOurs(state, file);
  limitVectorLevel(VectorLevel::kAvx512);
}

// The transforms alone, on blocks with the coefficients of a photograph's luma (a few dozen
// nonzero, falling off from the corner) or of its chroma (only the top-left 4 x 4 corner). The
// blocks are restored from a copy before each pass, since the transform works in place and the
// scalar form's shortcuts depend on the zeros.
constexpr int kTransformBlocks = 64;

// 64 blocks of 64 coefficients at 4 bytes each make 16 KiB, small enough for transformAtLevel to
// keep its working copy on the stack.
struct TransformInput {
  int32_t blocks[kTransformBlocks][64];
};

// Makes each of the two inputs on first use and keeps it for the rest of the run. The generator
// starts from a fixed seed, so every vector level transforms the same coefficients.
const TransformInput* transformInput(bool corner) {
  static TransformInput* made[2] = {};
  TransformInput*& input = made[corner ? 1 : 0];
  if (!input) {
    input = new TransformInput;
    uint32_t seed = corner ? 0x5EED5u : 0xB10C5u;
    for (auto& block : input->blocks) {
      for (int i = 0; i < 64; ++i) {
        // Unsigned arithmetic wraps, which gives the generator its modulus of 2^32. The low bits
        // of such a generator repeat after short periods, so the tests below use higher ones.
        seed = seed * 1664525u + 1013904223u;
        const int row = i / 8, column = i % 8;
        const bool inCorner = row < 4 && column < 4;
        // The top four bits give 0 to 15. In the corner input 6 of those 16 values keep a
        // coefficient. In the other the limit falls with row + column: 16 at (0, 0), so always
        // kept; 10 at (1, 2), so kept for 10 values of 16; 0 or less once the sum reaches 8, so
        // never kept.
        const bool present = corner ? inCorner && static_cast<int>(seed >> 28) < 6 : static_cast<int>(seed >> 28) < 16 - 2 * (row + column);
        // Ten bits from bit 8 up give 0 to 1023, shifted to -512 to 511. The cast comes before the
        // subtraction, which would otherwise wrap as unsigned.
        block[i] = present ? static_cast<int32_t>((seed >> 8) % 1024) - 512 : 0;
      }
    }
  }
  return input;
}

template <VectorLevel kLevel, bool kCorner>
void transformAtLevel(benchmark::State& state) {
  limitVectorLevel(kLevel);
  const TransformInput* input = transformInput(kCorner);
  TransformInput work;
  for (auto _ : state) {
    // The copy is timed at every level alike, so the ratio between two levels comes out slightly
    // closer to 1 than that of the transforms alone.
    std::memcpy(&work, input, sizeof work);
    for (auto& block : work.blocks) {
      // kCorner is a template constant, so this test costs nothing at run time.
      if (kCorner) {
        idct8x8Corner(block);
      } else {
        idct8x8(block);
      }
    }
    benchmark::DoNotOptimize(work.blocks[0][0]);
    benchmark::ClobberMemory();
  }
  limitVectorLevel(VectorLevel::kAvx512);
}

// The transforms' own gain, beside the decode's: most of a decode is entropy decoding.
void registerTransformBenchmarks() {
  // The comparison lines below refer to benchmarks by name, so these strings must match theirs
  // exactly.
  benchmark::RegisterBenchmark("idct8x8/64-blocks/level-avx2", transformAtLevel<VectorLevel::kAvx2, false>);
  benchmark::RegisterBenchmark("idct8x8/64-blocks/level-scalar", transformAtLevel<VectorLevel::kScalar, false>);
  benchmark::RegisterBenchmark("idct8x8Corner/64-blocks/level-avx2", transformAtLevel<VectorLevel::kAvx2, true>);
  benchmark::RegisterBenchmark("idct8x8Corner/64-blocks/level-scalar", transformAtLevel<VectorLevel::kScalar, true>);
  comparisons().push_back({"idct8x8, AVX2 form", "64 blocks", "idct8x8/64-blocks/level-avx2",
                           "idct8x8/64-blocks/level-scalar", "scalar form", RatioKind::kSpeed, kWidthGain});
  comparisons().push_back({"idct8x8Corner, AVX2 form", "64 blocks", "idct8x8Corner/64-blocks/level-avx2",
                           "idct8x8Corner/64-blocks/level-scalar", "scalar form", RatioKind::kSpeed, kWidthGain});
}

void jpegTurbo(benchmark::State& state, const FileBytes* file) {
  for (auto _ : state) {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    // The error handler must be in place before jpeg_create_decompress, which can already report
    // errors. The standard handler ends the process on a fatal error, so this loop has no skip
    // path.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file->bytes.data(), static_cast<unsigned long>(file->bytes.size()));
    jpeg_read_header(&info, TRUE);
    // These settings belong between the two calls: jpeg_read_header fills in defaults that would
    // overwrite them, and jpeg_start_decompress acts on them.
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = FALSE;
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    // The output size is only settled once decompression has started. JCS_EXT_RGBA gives 4 bytes a
    // pixel.
    const size_t rowBytes = static_cast<size_t>(info.output_width) * 4;
    uint8_t* pixels = static_cast<uint8_t*>(std::malloc(rowBytes * info.output_height));
    while (info.output_scanline < info.output_height) {
      JSAMPROW rows[4];
      for (int i = 0; i < 4; ++i) rows[i] = pixels + (info.output_scanline + i) * rowBytes;
      // Keeps the library from writing below the last row: with 272 rows and output_scanline at
      // 270, wanted is 2. A call may deliver fewer rows than asked, so the loop goes by
      // output_scanline, which the library advances.
      const JDIMENSION wanted = std::min<JDIMENSION>(4, info.output_height - info.output_scanline);
      jpeg_read_scanlines(&info, rows, wanted);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
  }
}

void jpegStb(benchmark::State& state, const FileBytes* file) {
  for (auto _ : state) {
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels =
        stbi_load_from_memory(file->bytes.data(), static_cast<int>(file->bytes.size()), &width, &height, &channels, 4);
    if (!pixels) {
      state.SkipWithError("stb_image refused the file");
      break;
    }
    benchmark::DoNotOptimize(pixels);
    stbi_image_free(pixels);
  }
}

void pngOurs(benchmark::State& state, const FileBytes* file) {
  for (auto _ : state) {
    Surface* surface = loadPngFromMemory(file->bytes.data(), file->bytes.size());
    if (!surface) {
      state.SkipWithError("our PNG load refused the file");
      break;
    }
    benchmark::DoNotOptimize(surface->pixels);
    freeSurface(surface);
  }
}

void pngLibpng(benchmark::State& state, const FileBytes* file) {
  for (auto _ : state) {
    png_image image;
    // libpng requires the structure to be zeroed and its version set before reading begins.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file->bytes.data(), file->bytes.size())) {
      state.SkipWithError("libpng refused the file");
      break;
    }
    // The format must be set before the size is worked out, since PNG_IMAGE_SIZE depends on it:
    // 1024 x 768 at 4 bytes a pixel is 3,145,728 bytes.
    image.format = PNG_FORMAT_RGBA;
    void* pixels = std::malloc(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, pixels, 0, nullptr);
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
    png_image_free(&image);
  }
}

// Inputs are read once and kept for the whole run.
const FileBytes* loadInput(const std::string& name) {
  // Registered benchmarks hold these pointers and run after registration has returned, so the
  // files are never freed. Storing pointers also keeps each FileBytes in place when the vector
  // grows.
  static std::vector<FileBytes*> kept;
  FileBytes* file = new FileBytes;
  if (!readFile(name, file)) {
    std::fprintf(stderr, "missing benchmark input %s: its decode benchmarks are left out\n", name.c_str());
    delete file;
    return nullptr;
  }
  kept.push_back(file);
  return file;
}

void add(const std::string& name, void (*function)(benchmark::State&, const FileBytes*), const FileBytes* file) {
  benchmark::RegisterBenchmark(name.c_str(), function, file)->Unit(benchmark::kMillisecond);
}

// Names are put together with snprintf: GCC 12 misreads chains of std::string + at -O3
// (a false -Wrestrict).
std::string format(const char* pattern, const char* a, const char* b) {
  // snprintf cuts longer text short. The longest name made here,
  // decodeJpeg/4000x3000-444/level-scalar, has 37 characters.
  char text[128];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

}  // namespace

void registerDecodeBenchmarks(const std::string& inputDirectory) {
  const char* sizes[] = {"480x272", "1024x768", "4000x3000"};
  const char* samplings[] = {"420", "422", "444"};
  for (const char* size : sizes) {
    for (const char* sampling : samplings) {
      const FileBytes* file = loadInput(inputDirectory + format("/photo-%s-%s.jpg", size, sampling));
      // A missing file loses its comparison lines along with its benchmarks, so no line names a
      // benchmark that was never registered.
      if (!file) continue;
      const std::string ours = format("decodeJpeg/%s-%s/ours", size, sampling);
      const std::string turbo = format("decodeJpeg/%s-%s/turbo", size, sampling);
      const std::string stb = format("decodeJpeg/%s-%s/stb", size, sampling);
      add(ours, jpegOurs, file);
      add(turbo, jpegTurbo, file);
      add(stb, jpegStb, file);
      const std::string label = format("%s %s", size, sampling);
      comparisons().push_back({"JPEG decode", label, ours, stb, "stb_image", RatioKind::kSpeed, 1.5});
      // The same 1.5 is a time ratio here and a speed ratio in the line above, so the two targets
      // cannot be compared directly.
      comparisons().push_back({"JPEG decode", label, ours, turbo, "libjpeg-turbo", RatioKind::kTime, 1.5});
      const std::string scalar = format("decodeJpeg/%s-%s/level-scalar", size, sampling);
      const std::string avx2 = format("decodeJpeg/%s-%s/level-avx2", size, sampling);
      add(scalar, jpegAtLevel<VectorLevel::kScalar>, file);
      add(avx2, jpegAtLevel<VectorLevel::kAvx2>, file);
      comparisons().push_back(
          {"JPEG decode, AVX2 form", label, avx2, scalar, "scalar form", RatioKind::kSpeed, kWidthGain});
    }
  }
  // The transforms make their own input, so they are registered even when every picture is
  // missing.
  registerTransformBenchmarks();
  if (const FileBytes* file = loadInput(inputDirectory + "/photo-1024x768-rgba.png")) {
    add("loadPng/1024x768/ours", pngOurs, file);
    add("loadPng/1024x768/libpng", pngLibpng, file);
    comparisons().push_back({"PNG load", "1024x768 RGBA", "loadPng/1024x768/ours", "loadPng/1024x768/libpng",
                             "libpng simplified", RatioKind::kTime, 1.1});
  }
}
