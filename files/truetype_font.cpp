// Outline fonts through FreeType: shared faces, per-size glyph caches and anti-aliased text.
// Built without FreeType, every font fails to open, as a missing file would.
#include "files/truetype_font.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include "files/whole_file.h"

#if MORVANE_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#endif

int32_t gTrueTypeCachedGlyphEms = 4;
TrueTypeWork gTrueTypeWork;

namespace {

const char* const kBundledFaceFiles[kBundledFaceCount] = {
    "DejaVuSans.ttf",      "DejaVuSans-Bold.ttf",      "DejaVuSans-Oblique.ttf",      "DejaVuSans-BoldOblique.ttf",
    "DejaVuSerif.ttf",     "DejaVuSerif-Bold.ttf",     "DejaVuSerif-Italic.ttf",      "DejaVuSerif-BoldItalic.ttf",
    "DejaVuSansMono.ttf",  "DejaVuSansMono-Bold.ttf",  "DejaVuSansMono-Oblique.ttf",  "DejaVuSansMono-BoldOblique.ttf",
};

bool fileExists(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

std::string findFacesFolder() {
  char buffer[4096];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return std::string();
  buffer[length] = '\0';
  std::string program(buffer);
  size_t slash = program.rfind('/');
  if (slash == std::string::npos) return std::string();
  std::string folder = program.substr(0, slash);
  // A build tree keeps them in fonts/ beside the programs (tests and benchmarks sit one folder
  // down); an install in share/morvane/fonts beside bin/.
  for (const char* relative : {"/fonts", "/../share/morvane/fonts", "/../fonts"}) {
    std::string candidate = folder + relative;
    if (fileExists(candidate + "/" + kBundledFaceFiles[0])) return candidate;
  }
  return std::string();
}

// One code point from text at *position, moving past it. Malformed UTF-8 gives U+FFFD for one
// byte, so that a broken text still draws and the walk always advances.
uint32_t nextCodePoint(const unsigned char* bytes, size_t length, size_t* position, TextForm form) {
  size_t i = *position;
  if (form == TextForm::CodePoints) {
    if (length - i < 4) {
      *position = length;  // a partial value at the end, which readers skip
      return 0;
    }
    *position = i + 4;
    return static_cast<uint32_t>(bytes[i]) | static_cast<uint32_t>(bytes[i + 1]) << 8 |
           static_cast<uint32_t>(bytes[i + 2]) << 16 | static_cast<uint32_t>(bytes[i + 3]) << 24;
  }
  unsigned char lead = bytes[i];
  *position = i + 1;
  if (lead < 0x80) return lead;
  int extra = 0;
  uint32_t value = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    value = lead & 0x07;
  } else {
    return 0xFFFD;
  }
  if (static_cast<size_t>(extra) > length - 1 - i) return 0xFFFD;
  for (int k = 1; k <= extra; ++k) {
    unsigned char next = bytes[i + k];
    if ((next & 0xC0) != 0x80) return 0xFFFD;
    value = value << 6 | (next & 0x3F);
  }
  *position = i + 1 + extra;
  return value;
}

// x / 255 rounded to nearest, for x in 0..65025.
inline uint32_t divide255(uint32_t x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

}  // namespace

const char* bundledFaceFile(BundledFace face) {
  int index = static_cast<int>(face);
  return index >= 0 && index < kBundledFaceCount ? kBundledFaceFiles[index] : kBundledFaceFiles[0];
}

const std::string& bundledFacesFolder() {
  static const std::string folder = findFacesFolder();
  return folder;
}

uint32_t readTextCodePoint(const char* text, size_t length, size_t* position, TextForm form) {
  return nextCodePoint(reinterpret_cast<const unsigned char*>(text), length, position, form);
}


TextForm guessTextForm(const char* text, size_t length) {
  if (length == 0 || length % 4 != 0) return TextForm::Utf8;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; i < length; i += 4) {
    if (bytes[i + 3] != 0 || bytes[i + 2] > 0x10) return TextForm::Utf8;
  }
  return TextForm::CodePoints;
}

#if MORVANE_HAVE_FREETYPE

namespace {

struct CachedGlyph {
  int32_t left = 0;   // from the pen to the first column
  int32_t top = 0;    // from the baseline up to the first row
  int32_t width = 0;
  int32_t height = 0;
  int32_t advance = 0;
  uint8_t* coverage = nullptr;  // width * height values 0..255, owned; nullptr when there is no ink
  // Too large to cache: the box above is the outline's, and each drawing renders only the part of
  // glyph index that lands on the target.
  bool uncached = false;
  uint32_t index = 0;
};

// Low code points sit in a table, so a Latin line never hashes.
constexpr uint32_t kDirectGlyphs = 256;
// Cached coverage a size may hold before its cache is emptied and refilled as text asks.
constexpr size_t kSizeCacheBytes = 8u << 20;
// Sizes no font uses any more that a face keeps, so switching back and forth stays cheap.
constexpr int kIdleSizesKept = 16;
// A glyph wider or taller than this is drawn without ink: a hostile outline could otherwise ask
// the rasteriser for a picture of gigabytes.
constexpr int64_t kMaxGlyphSide = 4096;
// Pixels rendered around the visible part of an uncached glyph. Where the rasteriser's clip cuts
// an outline, coverage up to a dozen pixels inside can come out a few levels off the whole glyph's;
// past this margin none did in any face, size and cut tried.
constexpr int64_t kPieceMargin = 16;
// Sizes below this many pixels count as this many when the cache limit is worked out, so that the
// few pixels hinting adds around a tiny glyph never keep it out of the cache.
constexpr int64_t kCacheLimitMinimumSide = 16;

}  // namespace

struct TrueTypeSize {
  TrueTypeSize* next = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t uses = 0;
  uint64_t lastUse = 0;
  FT_Size ftSize = nullptr;
  int32_t ascent = 0;
  int32_t descent = 0;
  CachedGlyph* direct[kDirectGlyphs] = {};
  std::unordered_map<uint32_t, CachedGlyph*> others;
  size_t cachedBytes = 0;
};

struct TrueTypeFace {
  FT_Face face = nullptr;
  uint8_t* bytes = nullptr;  // owned; FreeType reads the face from it for as long as the face lives
  size_t byteCount = 0;
  int32_t uses = 0;
  TrueTypeSize* sizes = nullptr;
};

namespace {

FT_Library gLibrary = nullptr;  // made on first use
// Coverage of the pieces of uncached glyphs, which are drawn anew every frame: made on first use
// and kept. Pieces larger than it (a target larger than 1024 x 768 or so) are allocated each time.
constexpr size_t kPieceScratchBytes = 1u << 20;
uint8_t* gPieceScratch = nullptr;
TrueTypeFace* gBundled[kBundledFaceCount] = {};  // each held once for the life of the process
uint64_t gUseClock = 0;

FT_Library library() {
  if (!gLibrary && FT_Init_FreeType(&gLibrary) != 0) gLibrary = nullptr;
  return gLibrary;
}

void freeGlyph(CachedGlyph* glyph) {
  if (!glyph) return;
  std::free(glyph->coverage);
  delete glyph;
}

void emptyCache(TrueTypeSize* size) {
  for (CachedGlyph*& glyph : size->direct) {
    freeGlyph(glyph);
    glyph = nullptr;
  }
  for (auto& entry : size->others) freeGlyph(entry.second);
  size->others.clear();
  size->cachedBytes = 0;
}

void freeSize(TrueTypeSize* size) {
  emptyCache(size);
  if (size->ftSize) FT_Done_Size(size->ftSize);
  delete size;
}

void releaseFace(TrueTypeFace* face) {
  if (!face || --face->uses > 0) return;
  while (face->sizes) {
    TrueTypeSize* next = face->sizes->next;
    freeSize(face->sizes);
    face->sizes = next;
  }
  if (face->face) FT_Done_Face(face->face);
  std::free(face->bytes);
  delete face;
}

TrueTypeFace* newFace(uint8_t* bytes, size_t size) {
  FT_Library lib = library();
  if (!lib || size > static_cast<size_t>(LONG_MAX)) {
    std::free(bytes);
    return nullptr;
  }
  TrueTypeFace* face = new (std::nothrow) TrueTypeFace();
  if (!face) {
    std::free(bytes);
    return nullptr;
  }
  face->bytes = bytes;
  face->byteCount = size;
  face->uses = 1;
  if (FT_New_Memory_Face(lib, bytes, static_cast<FT_Long>(size), 0, &face->face) != 0) {
    face->face = nullptr;
    releaseFace(face);
    return nullptr;
  }
  return face;
}

// Drops the least recently used idle size when the face keeps more than it should.
void trimIdleSizes(TrueTypeFace* face) {
  int idle = 0;
  for (TrueTypeSize* size = face->sizes; size; size = size->next) idle += size->uses == 0;
  while (idle > kIdleSizesKept) {
    TrueTypeSize** oldest = nullptr;
    for (TrueTypeSize** link = &face->sizes; *link; link = &(*link)->next) {
      if ((*link)->uses == 0 && (!oldest || (*link)->lastUse < (*oldest)->lastUse)) oldest = link;
    }
    TrueTypeSize* doomed = *oldest;
    *oldest = doomed->next;
    freeSize(doomed);
    --idle;
  }
}

int32_t ceilPixels(FT_Pos value) { return static_cast<int32_t>((value + 63) >> 6); }

// The face's size record for width x height, made when there is none; nullptr on failure.
TrueTypeSize* findSize(TrueTypeFace* face, int32_t width, int32_t height) {
  for (TrueTypeSize* size = face->sizes; size; size = size->next) {
    if (size->width == width && size->height == height) return size;
  }
  TrueTypeSize* size = new (std::nothrow) TrueTypeSize();
  if (!size) return nullptr;
  size->width = width;
  size->height = height;
  if (FT_New_Size(face->face, &size->ftSize) != 0) {
    size->ftSize = nullptr;
    freeSize(size);
    return nullptr;
  }
  if (FT_Activate_Size(size->ftSize) != 0 ||
      FT_Set_Pixel_Sizes(face->face, static_cast<FT_UInt>(width), static_cast<FT_UInt>(height)) != 0) {
    freeSize(size);
    return nullptr;
  }
  size->ascent = ceilPixels(size->ftSize->metrics.ascender);
  size->descent = ceilPixels(-size->ftSize->metrics.descender);
  size->next = face->sizes;
  face->sizes = size;
  return size;
}

void useSize(TrueTypeFont* font, TrueTypeSize* size) {
  size->uses += 1;
  size->lastUse = ++gUseClock;
  TrueTypeSize* old = font->size;
  font->size = size;
  if (old) {
    old->uses -= 1;
    old->lastUse = ++gUseClock;
  }
  trimIdleSizes(font->face);
}

// The most coverage bytes a glyph of the size may keep in the cache.
int64_t cachedGlyphLimit(const TrueTypeSize* size) {
  return int64_t{gTrueTypeCachedGlyphEms} * std::max<int64_t>(size->width, kCacheLimitMinimumSide) *
         std::max<int64_t>(size->height, kCacheLimitMinimumSide);
}

// Renders one glyph of the size into a new cache entry; nullptr when memory is short.
CachedGlyph* renderGlyph(TrueTypeFace* face, TrueTypeSize* size, uint32_t codePoint) {
  CachedGlyph* glyph = new (std::nothrow) CachedGlyph();
  if (!glyph) return nullptr;
  FT_Face ft = face->face;
  if (FT_Activate_Size(size->ftSize) != 0) return glyph;
  FT_UInt index = FT_Get_Char_Index(ft, codePoint);
  if (FT_Load_Glyph(ft, index, FT_LOAD_DEFAULT) != 0) return glyph;
  FT_GlyphSlot slot = ft->glyph;
  glyph->advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    if ((int64_t{box.xMax} - box.xMin) / 64 > kMaxGlyphSide || (int64_t{box.yMax} - box.yMin) / 64 > kMaxGlyphSide) {
      return glyph;
    }
    // The pixels the outline touches; rendering it whole would fill them.
    const int64_t left = box.xMin >> 6, right = (int64_t{box.xMax} + 63) >> 6;
    const int64_t bottom = box.yMin >> 6, top = (int64_t{box.yMax} + 63) >> 6;
    if ((right - left) * (top - bottom) > cachedGlyphLimit(size)) {
      glyph->uncached = true;
      glyph->index = index;
      glyph->left = static_cast<int32_t>(left);
      glyph->top = static_cast<int32_t>(top);
      glyph->width = static_cast<int32_t>(right - left);
      glyph->height = static_cast<int32_t>(top - bottom);
      return glyph;
    }
  }
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  const bool gray = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
  const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
  if ((!gray && !mono) || bitmap.width == 0 || bitmap.rows == 0) return glyph;
  if (bitmap.width > kMaxGlyphSide || bitmap.rows > kMaxGlyphSide) return glyph;
  // A stored bitmap beyond the limit (no outline to render in pieces) is drawn without ink.
  if (int64_t{bitmap.width} * bitmap.rows > cachedGlyphLimit(size)) return glyph;
  const size_t width = bitmap.width;
  const size_t height = bitmap.rows;
  glyph->coverage = static_cast<uint8_t*>(std::malloc(width * height));
  if (!glyph->coverage) return glyph;
  gTrueTypeWork.glyphsRendered += 1;
  gTrueTypeWork.pixelsRendered += width * height;
  const int32_t levels = gray && bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
  for (size_t row = 0; row < height; ++row) {
    const unsigned char* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
    uint8_t* out = glyph->coverage + row * width;
    for (size_t column = 0; column < width; ++column) {
      if (mono) {
        out[column] = (source[column >> 3] >> (7 - (column & 7))) & 1 ? 255 : 0;
      } else {
        out[column] = levels == 255 ? source[column] : static_cast<uint8_t>(source[column] * 255 / levels);
      }
    }
  }
  glyph->width = static_cast<int32_t>(width);
  glyph->height = static_cast<int32_t>(height);
  glyph->left = slot->bitmap_left;
  glyph->top = slot->bitmap_top;
  return glyph;
}

const CachedGlyph* glyphFor(TrueTypeFace* face, TrueTypeSize* size, uint32_t codePoint) {
  if (codePoint < kDirectGlyphs && size->direct[codePoint]) return size->direct[codePoint];
  if (codePoint >= kDirectGlyphs) {
    auto found = size->others.find(codePoint);
    if (found != size->others.end()) return found->second;
  }
  if (size->cachedBytes > kSizeCacheBytes) {
    emptyCache(size);
    gTrueTypeWork.cachesEmptied += 1;
  }
  CachedGlyph* glyph = renderGlyph(face, size, codePoint);
  if (!glyph) return nullptr;
  size->cachedBytes += sizeof(CachedGlyph) + (glyph->coverage ? static_cast<size_t>(glyph->width) * glyph->height : 0);
  if (codePoint < kDirectGlyphs) {
    size->direct[codePoint] = glyph;
    return glyph;
  }
  try {
    size->others.emplace(codePoint, glyph);
  } catch (const std::bad_alloc&) {
    freeGlyph(glyph);
    return nullptr;
  }
  return glyph;
}

TrueTypeFont* openOnFace(TrueTypeFace* face) {
  TrueTypeFont* font = new (std::nothrow) TrueTypeFont();
  if (!font) {
    releaseFace(face);
    return nullptr;
  }
  font->face = face;
  if (!setTrueTypePixelSizes(font, 0, kDefaultTrueTypePixels)) {
    freeTrueTypeFont(font);
    return nullptr;
  }
  return font;
}

// Code points below the space (line ends, tabs) have no glyph to draw and do not move the pen.
inline bool isControl(uint32_t codePoint) { return codePoint < 0x20 || codePoint == 0x7F; }

// Draws one glyph's coverage, clipped to the columns [clipLeft, clipRight) and rows [0, rows).
void drawCoverage(Surface* target, const CachedGlyph* glyph, int64_t x, int64_t y, ColorWord colour,
                  int64_t clipLeft, int64_t clipRight) {
  const int64_t firstRow = std::max<int64_t>(0, -y);
  const int64_t endRow = std::min<int64_t>(glyph->height, int64_t{target->height} - y);
  const int64_t firstColumn = std::max<int64_t>(0, clipLeft - x);
  const int64_t endColumn = std::min<int64_t>(glyph->width, clipRight - x);
  if (firstRow >= endRow || firstColumn >= endColumn) return;
  const uint32_t alpha = colour >> 24;
  const uint32_t red = colour & 0xFFu, green = (colour >> 8) & 0xFFu, blue = (colour >> 16) & 0xFFu;
  for (int64_t i = firstRow; i < endRow; ++i) {
    const uint8_t* coverage = glyph->coverage + i * glyph->width;
    ColorWord* row = target->pixels + (y + i) * int64_t{target->stride};
    for (int64_t k = firstColumn; k < endColumn; ++k) {
      ColorWord* word = row + (x + k);
      const uint32_t c = coverage[k];
      if (c == 0) continue;
      const uint32_t a = alpha == 255 ? c : divide255(c * alpha);
      if (a == 0) continue;
      if (a == 255) {
        *word = colour;
        continue;
      }
      const ColorWord under = *word;
      const uint32_t keep = 255 - a;
      const uint32_t r = divide255(red * a + (under & 0xFFu) * keep);
      const uint32_t g = divide255(green * a + ((under >> 8) & 0xFFu) * keep);
      const uint32_t b = divide255(blue * a + ((under >> 16) & 0xFFu) * keep);
      const uint32_t outA = a + divide255((under >> 24) * keep);
      *word = r | g << 8 | b << 16 | outA << 24;
    }
  }
}

// Renders the part of an uncached glyph that lands on the target's rows and the columns
// [clipLeft, clipRight), with the pen at (x, y), and draws it: never more pixels than the target
// shows, whatever the size of the outline.
void drawUncached(Surface* target, TrueTypeFace* face, TrueTypeSize* size, const CachedGlyph* glyph, int64_t x,
                  int64_t y, ColorWord colour, int64_t clipLeft, int64_t clipRight) {
  const int64_t boxLeft = x + glyph->left, boxRight = boxLeft + glyph->width;
  const int64_t boxTop = y - glyph->top, boxBottom = boxTop + glyph->height;
  if (std::max(clipLeft, boxLeft) >= std::min(clipRight, boxRight) ||
      std::max<int64_t>(0, boxTop) >= std::min<int64_t>(target->height, boxBottom)) {
    return;
  }
  const int64_t left = std::max(clipLeft - kPieceMargin, boxLeft);
  const int64_t right = std::min(clipRight + kPieceMargin, boxRight);
  const int64_t top = std::max(-kPieceMargin, boxTop);
  const int64_t bottom = std::min(target->height + kPieceMargin, boxBottom);
  FT_Face ft = face->face;
  if (FT_Activate_Size(size->ftSize) != 0 || FT_Load_Glyph(ft, glyph->index, FT_LOAD_DEFAULT) != 0 ||
      ft->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
    return;
  }
  CachedGlyph piece;
  piece.width = static_cast<int32_t>(right - left);
  piece.height = static_cast<int32_t>(bottom - top);
  const size_t bytes = static_cast<size_t>(piece.width) * static_cast<size_t>(piece.height);
  const bool scratch = bytes <= kPieceScratchBytes;
  if (scratch && !gPieceScratch) gPieceScratch = static_cast<uint8_t*>(std::malloc(kPieceScratchBytes));
  piece.coverage = scratch ? gPieceScratch : static_cast<uint8_t*>(std::malloc(bytes));
  if (!piece.coverage) return;
  std::memset(piece.coverage, 0, bytes);  // the rasteriser adds to what the bitmap holds
  // The rasteriser fills the bitmap from the outline's origin at its bottom-left corner: move the
  // piece's bottom-left pixel there. Both distances lie within the glyph's box, so they are small.
  FT_Outline_Translate(&ft->glyph->outline, static_cast<FT_Pos>(x - left) * 64, static_cast<FT_Pos>(bottom - y) * 64);
  FT_Bitmap bitmap = {};
  bitmap.rows = static_cast<unsigned>(piece.height);
  bitmap.width = static_cast<unsigned>(piece.width);
  bitmap.pitch = piece.width;
  bitmap.buffer = piece.coverage;
  bitmap.num_grays = 256;
  bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
  if (FT_Outline_Get_Bitmap(library(), &ft->glyph->outline, &bitmap) == 0) {
    gTrueTypeWork.glyphsRendered += 1;
    gTrueTypeWork.pixelsRendered += static_cast<uint64_t>(piece.width) * piece.height;
    drawCoverage(target, &piece, left, top, colour, clipLeft, clipRight);
  }
  if (!scratch) std::free(piece.coverage);
}

}  // namespace

bool trueTypeAvailable() { return library() != nullptr; }

TrueTypeFont* openTrueTypeBytes(uint8_t* bytes, size_t size) {
  if (!bytes) return nullptr;
  TrueTypeFace* face = newFace(bytes, size);
  return face ? openOnFace(face) : nullptr;
}

TrueTypeFont* openBundledFace(BundledFace which) {
  int index = static_cast<int>(which);
  if (index < 0 || index >= kBundledFaceCount) return nullptr;
  if (!gBundled[index]) {
    const std::string& folder = bundledFacesFolder();
    if (folder.empty()) return nullptr;
    std::string path = folder + "/" + kBundledFaceFiles[index];
    uint8_t* bytes = nullptr;
    size_t size = 0;
    if (!readWholeFile(path.c_str(), kMaxTrueTypeFileBytes, &bytes, &size)) return nullptr;
    gBundled[index] = newFace(bytes, size);
    if (!gBundled[index]) return nullptr;
  }
  gBundled[index]->uses += 1;
  return openOnFace(gBundled[index]);
}

void freeTrueTypeFont(TrueTypeFont* font) {
  if (!font) return;
  if (font->size) {
    font->size->uses -= 1;
    font->size->lastUse = ++gUseClock;
    trimIdleSizes(font->face);
  }
  releaseFace(font->face);
  delete font;
}

size_t trueTypeFontHeldBytes(const TrueTypeFont* font) {
  // FreeType's records of a face and of its first size, measured with DejaVu Sans.
  constexpr size_t kFaceRecordBytes = 32 << 10;
  if (!font || std::find(gBundled, gBundled + kBundledFaceCount, font->face) != gBundled + kBundledFaceCount) return 0;
  return font->face->byteCount + kFaceRecordBytes;
}

bool setTrueTypePixelSizes(TrueTypeFont* font, int32_t width, int32_t height) {
  if (width <= 0) width = height;
  if (height <= 0) height = width;
  if (height <= 0) return false;
  width = std::min(width, kMaxTrueTypePixels);
  height = std::min(height, kMaxTrueTypePixels);
  if (font->size && font->pixelWidth == width && font->pixelHeight == height) return true;
  TrueTypeSize* size = findSize(font->face, width, height);
  if (!size) return false;
  useSize(font, size);
  font->pixelWidth = width;
  font->pixelHeight = height;
  return true;
}

TextExtent measureTrueTypeText(TrueTypeFont* font, const char* text, size_t length, TextForm form) {
  TextExtent extent;
  if (!font || !font->size) return extent;
  extent.ascent = font->size->ascent;
  extent.descent = font->size->descent;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  size_t position = 0;
  while (position < length) {
    uint32_t codePoint = nextCodePoint(bytes, length, &position, form);
    if (isControl(codePoint)) continue;
    const CachedGlyph* glyph = glyphFor(font->face, font->size, codePoint);
    if (glyph) extent.width += glyph->advance;
  }
  return extent;
}

int64_t drawTrueTypeText(Surface* target, TrueTypeFont* font, int64_t x, int64_t y, const char* text,
                         size_t length, TextForm form, ColorWord colour, int64_t clipLeft, int64_t clipRight) {
  if (!font || !font->size || !target || !target->pixels) return x;
  clipLeft = std::max<int64_t>(clipLeft, 0);
  clipRight = std::min<int64_t>(clipRight, target->width);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  size_t position = 0;
  int64_t pen = x;
  // The pen is bounded: each advance is at most a few kilopixels, and a text at most 2^32 bytes.
  while (position < length) {
    uint32_t codePoint = nextCodePoint(bytes, length, &position, form);
    if (isControl(codePoint)) continue;
    const CachedGlyph* glyph = glyphFor(font->face, font->size, codePoint);
    if (!glyph) continue;
    if (glyph->coverage && clipLeft < clipRight) {
      drawCoverage(target, glyph, pen + glyph->left, y - glyph->top, colour, clipLeft, clipRight);
    } else if (glyph->uncached && clipLeft < clipRight) {
      drawUncached(target, font->face, font->size, glyph, pen, y, colour, clipLeft, clipRight);
    }
    pen += glyph->advance;
  }
  return pen;
}

#else  // without FreeType

struct TrueTypeFace {};
struct TrueTypeSize {};

bool trueTypeAvailable() { return false; }
TrueTypeFont* openTrueTypeBytes(uint8_t* bytes, size_t) {
  std::free(bytes);
  return nullptr;
}
TrueTypeFont* openBundledFace(BundledFace) { return nullptr; }
void freeTrueTypeFont(TrueTypeFont* font) { delete font; }
size_t trueTypeFontHeldBytes(const TrueTypeFont*) { return 0; }
bool setTrueTypePixelSizes(TrueTypeFont*, int32_t, int32_t) { return false; }
TextExtent measureTrueTypeText(TrueTypeFont*, const char*, size_t, TextForm) { return TextExtent(); }
int64_t drawTrueTypeText(Surface*, TrueTypeFont*, int64_t x, int64_t, const char*, size_t, TextForm, ColorWord,
                         int64_t, int64_t) {
  return x;
}

#endif
