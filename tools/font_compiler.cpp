// morvane-font: turns any font FreeType reads into a bitmap font file for Font.load, describes such
// files, and previews them with the runtime's own glyph drawing.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "draw/surface.h"
#include "files/font_file.h"
#include "files/font_writer.h"
#include "files/glyph_draw.h"
#include "files/png_write.h"

namespace {

const char kUsage[] =
    "usage: morvane-font [options] --size PX FONT OUTPUT\n"
    "       morvane-font --info FILE [--preview PICTURE.png]\n"
    "Compiles a font that FreeType reads (TTF, OTF, PCF, BDF, ...) at one pixel size into a bitmap\n"
    "font file for Font.load.\n"
    "  -s, --size PX          pixel size (FreeType's FT_Set_Pixel_Sizes); bitmap fonts need one of\n"
    "                         their own sizes\n"
    "  -r, --range LIST       code points to include, e.g. 0x20-0x7E,0xA0-0x17F,8364 (hex with 0x or\n"
    "                         U+, else decimal); may be repeated; default 0x20-0x7E\n"
    "  -t, --text FILE        also every character of a UTF-8 text file (controls below U+0020, DEL\n"
    "                         and a byte order mark are left out)\n"
    "      --mono             one bit per pixel (FreeType's monochrome rendering) instead of the 14\n"
    "                         coverage levels, round(v * 13 / 255), of anti-aliased rendering\n"
    "      --face N           face index in a font collection (default 0)\n"
    "      --info FILE        describe a font file: glyph count, metrics, every glyph's size\n"
    "      --preview PNG      draw a sample with the compiled font (or the --info file): the sample\n"
    "                         and every glyph as screen:fontPrint places them, then the sample as\n"
    "                         image:fontPrint places it; standard error lists the sample's\n"
    "                         characters that the font lacks\n"
    "      --sample TEXT      sample text for --preview (UTF-8)\n"
    "  -h, --help             this text\n"
    "Code points the font does not map are left out. Nothing is written when anything fails.\n"
    "\n"
    "Metrics: screen:fontPrint(font, x, y, text) puts a glyph's top row at\n"
    "y + A + B - height - yOffset, where A is header byte 8 and B is minus header byte 9. The\n"
    "compiler stores A = ascent and byte 9 = -descent, so A + B is the line height, and gives each\n"
    "glyph yOffset = descent + bitmap_top - rows: the top row lands on y + ascent - bitmap_top, so\n"
    "the line's top is at y and all glyphs share the baseline y + ascent. ascent and descent are the\n"
    "face's ascender and descender in whole pixels, grown where a glyph reaches beyond them, so no\n"
    "glyph is drawn above y or below the line. xOffset = bitmap_left; advance = the rounded pen\n"
    "advance. image:fontPrint puts the top row at y + yOffset instead: there each glyph's top lands\n"
    "at its bottom's height above the line's bottom, so text drawn on an image is not on one\n"
    "baseline; draw text on the screen, or blit it from there.\n";

constexpr uint32_t kCodePointLimit = 1u << 21;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr ColorWord kPaper = 0xFFFFFFFFu;
constexpr ColorWord kInk = 0xFF000000u;
constexpr int32_t kMargin = 4;
constexpr int32_t kPreviewMinWidth = 480;
constexpr int32_t kPreviewMaxSide = 4096;
const char kDefaultSample[] = "The quick brown fox jumps over the lazy dog. 0123456789";

struct Options {
  int size = 0;
  std::vector<std::string> ranges;
  std::vector<std::string> textFiles;
  bool mono = false;
  long faceIndex = 0;
  std::string infoFile;
  std::string previewFile;
  std::string sample = kDefaultSample;
  std::vector<std::string> positional;
};

void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
void fail(const char* format, ...) {
  std::fputs("morvane-font: ", stderr);
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
  std::fputc('\n', stderr);
}

const char* freeTypeReason(FT_Error error) {
  const char* text = FT_Error_String(error);
  static char fallback[40];
  if (text) return text;
  std::snprintf(fallback, sizeof fallback, "FreeType error %d", error);
  return fallback;
}

bool readWholeFile(const std::string& name, std::vector<uint8_t>* bytes, std::string* reason) {
  FILE* file = std::fopen(name.c_str(), "rb");
  if (!file) {
    *reason = std::strerror(errno);
    return false;
  }
  bytes->clear();
  uint8_t buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes->insert(bytes->end(), buffer, buffer + got);
  bool ok = !std::ferror(file);
  std::fclose(file);
  if (!ok) *reason = "read error";
  return ok;
}

// Writes through a temporary name in the same folder and renames, so that a failure never leaves
// a truncated file under the final name.
bool writeFileAtomically(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string temporary = name + ".tmp-XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0) {
    fail("cannot write %s: %s", name.c_str(), std::strerror(errno));
    return false;
  }
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  size_t done = 0;
  const char* problem = nullptr;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      problem = n < 0 ? std::strerror(errno) : "nothing written";
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0 && !problem) problem = std::strerror(errno);
  if (!problem && std::rename(temporary.c_str(), name.c_str()) != 0) problem = std::strerror(errno);
  if (problem) {
    fail("cannot write %s: %s", name.c_str(), problem);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

bool writePngAtomically(const std::string& name, const Surface* picture) {
  std::string temporary = name + ".tmp-XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0) {
    fail("cannot write %s: %s", name.c_str(), std::strerror(errno));
    return false;
  }
  close(fd);
  // The picture's rows are packed (stride equals width), as writePngFile expects.
  bool ok = writePngFile(temporary.c_str(), picture->pixels, picture->width, picture->height);
  if (ok) {
    mode_t mask = umask(0);
    umask(mask);
    chmod(temporary.c_str(), 0666 & ~mask);
    ok = std::rename(temporary.c_str(), name.c_str()) == 0;
  }
  if (!ok) {
    fail("cannot write %s", name.c_str());
    unlink(temporary.c_str());
  }
  return ok;
}

// Strict UTF-8: overlong forms, surrogates and values above U+10FFFF are refused.
bool decodeUtf8(const std::vector<uint8_t>& bytes, std::vector<uint32_t>* codePoints, size_t* badAt) {
  codePoints->clear();
  size_t i = 0;
  while (i < bytes.size()) {
    uint8_t lead = bytes[i];
    uint32_t value;
    int extra;
    uint32_t least;
    if (lead < 0x80) { value = lead; extra = 0; least = 0; }
    else if ((lead & 0xE0) == 0xC0) { value = lead & 0x1Fu; extra = 1; least = 0x80; }
    else if ((lead & 0xF0) == 0xE0) { value = lead & 0x0Fu; extra = 2; least = 0x800; }
    else if ((lead & 0xF8) == 0xF0) { value = lead & 0x07u; extra = 3; least = 0x10000; }
    else { *badAt = i; return false; }
    if (bytes.size() - i - 1 < static_cast<size_t>(extra)) { *badAt = i; return false; }
    for (int k = 1; k <= extra; ++k) {
      uint8_t next = bytes[i + k];
      if ((next & 0xC0) != 0x80) { *badAt = i; return false; }
      value = (value << 6) | (next & 0x3Fu);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      *badAt = i;
      return false;
    }
    codePoints->push_back(value);
    i += 1 + static_cast<size_t>(extra);
  }
  return true;
}

void appendUtf8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// One number of a range list: 0x.. or U+.. in hex, otherwise decimal. Returns false on junk or a
// value beyond 32 bits; the 21-bit limit is checked by the caller so that it can say so.
bool parseCodePoint(const std::string& text, uint64_t* value) {
  size_t start = 0;
  int base = 10;
  if (text.size() > 2 && (text.compare(0, 2, "0x") == 0 || text.compare(0, 2, "0X") == 0 ||
                          text.compare(0, 2, "U+") == 0 || text.compare(0, 2, "u+") == 0)) {
    start = 2;
    base = 16;
  }
  if (start == text.size()) return false;
  uint64_t v = 0;
  for (size_t i = start; i < text.size(); ++i) {
    char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    if (v > 0xFFFFFFFFu) return false;
  }
  *value = v;
  return true;
}

std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

bool addRanges(const std::string& list, std::vector<bool>* wanted) {
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    std::string item = trimmed(list.substr(start, comma - start));
    start = comma + 1;
    if (item.empty()) {
      fail("empty item in the range list \"%s\"", list.c_str());
      return false;
    }
    size_t dash = item.find('-');
    uint64_t first, last;
    if (!parseCodePoint(trimmed(item.substr(0, dash)), &first) ||
        (dash != std::string::npos && !parseCodePoint(trimmed(item.substr(dash + 1)), &last))) {
      fail("bad code point range \"%s\"", item.c_str());
      return false;
    }
    if (dash == std::string::npos) last = first;
    if (last < first) {
      fail("range \"%s\" ends before it starts", item.c_str());
      return false;
    }
    if (last >= kCodePointLimit) {
      fail("code point 0x%llX does not fit in 21 bits", static_cast<unsigned long long>(last));
      return false;
    }
    for (uint64_t cp = first; cp <= last; ++cp) (*wanted)[cp] = true;
  }
  return true;
}

bool addTextFile(const std::string& name, std::vector<bool>* wanted) {
  std::vector<uint8_t> bytes;
  std::string reason;
  if (!readWholeFile(name, &bytes, &reason)) {
    fail("cannot read %s: %s", name.c_str(), reason.c_str());
    return false;
  }
  std::vector<uint32_t> codePoints;
  size_t badAt = 0;
  if (!decodeUtf8(bytes, &codePoints, &badAt)) {
    fail("%s: invalid UTF-8 at byte %zu", name.c_str(), badAt);
    return false;
  }
  // Line breaks and tabs of the text are not characters to draw; a glyph for them in the font
  // would be drawn by fontPrint, which looks every code point up.
  for (uint32_t cp : codePoints)
    if (cp >= 0x20 && cp != 0x7F && cp != 0xFEFF) (*wanted)[cp] = true;
  return true;
}

// FreeType's bitmap as coverage levels 0..13, trimmed of empty border rows and columns (faint
// edge pixels can quantise to 0), with the trim folded into left and top.
struct RenderedGlyph {
  uint32_t codePoint = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t left = 0;     // bitmap_left
  int32_t top = 0;      // bitmap_top: rows from the top row down to the baseline
  int32_t advance = 0;  // whole pixels
  std::vector<uint8_t> coverage;
};

bool quantiseBitmap(FT_Library library, const FT_Bitmap& source, bool mono, std::vector<uint8_t>* levels,
                    std::string* reason) {
  FT_Bitmap converted;
  FT_Bitmap_Init(&converted);
  const FT_Bitmap* bitmap = &source;
  uint32_t maxValue = 255;
  bool bits = false;
  switch (source.pixel_mode) {
    case FT_PIXEL_MODE_MONO: bits = true; break;
    case FT_PIXEL_MODE_GRAY: maxValue = source.num_grays > 1 ? source.num_grays - 1 : 1; break;
    case FT_PIXEL_MODE_GRAY2:
    case FT_PIXEL_MODE_GRAY4: {
      FT_Error error = FT_Bitmap_Convert(library, &source, &converted, 1);
      if (error) {
        *reason = freeTypeReason(error);
        return false;
      }
      bitmap = &converted;
      maxValue = source.pixel_mode == FT_PIXEL_MODE_GRAY2 ? 3 : 15;
      break;
    }
    default:
      *reason = "unsupported bitmap kind (colour or subpixel glyphs)";
      return false;
  }
  uint32_t rows = bitmap->rows, width = bitmap->width;
  levels->assign(static_cast<size_t>(rows) * width, 0);
  int pitch = bitmap->pitch;
  // A negative pitch means the buffer holds the bottom row first.
  const uint8_t* top = bitmap->buffer;
  if (pitch < 0 && rows > 0) top += static_cast<ptrdiff_t>(-pitch) * (rows - 1);
  for (uint32_t r = 0; r < rows; ++r) {
    const uint8_t* row = top + static_cast<ptrdiff_t>(pitch) * r;
    for (uint32_t c = 0; c < width; ++c) {
      uint8_t level;
      if (bits) {
        level = (row[c >> 3] >> (7 - (c & 7))) & 1 ? 13 : 0;
      } else if (mono) {
        level = row[c] * 2u >= maxValue ? 13 : 0;
      } else {
        level = static_cast<uint8_t>((row[c] * 13u * 2 + maxValue) / (2 * maxValue));
      }
      (*levels)[static_cast<size_t>(r) * width + c] = level;
    }
  }
  FT_Bitmap_Done(library, &converted);
  return true;
}

void trimEmptyBorder(RenderedGlyph* g) {
  auto at = [g](int32_t r, int32_t c) { return g->coverage[static_cast<size_t>(r) * g->width + c]; };
  int32_t firstRow = 0, endRow = g->height, firstColumn = 0, endColumn = g->width;
  auto rowEmpty = [&](int32_t r) {
    for (int32_t c = 0; c < g->width; ++c) if (at(r, c)) return false;
    return true;
  };
  auto columnEmpty = [&](int32_t c) {
    for (int32_t r = firstRow; r < endRow; ++r) if (at(r, c)) return false;
    return true;
  };
  while (firstRow < endRow && rowEmpty(firstRow)) ++firstRow;
  while (endRow > firstRow && rowEmpty(endRow - 1)) --endRow;
  if (firstRow == endRow) {
    g->width = g->height = 0;
    g->left = g->top = 0;
    g->coverage.clear();
    return;
  }
  while (firstColumn < endColumn && columnEmpty(firstColumn)) ++firstColumn;
  while (endColumn > firstColumn && columnEmpty(endColumn - 1)) --endColumn;
  std::vector<uint8_t> kept;
  for (int32_t r = firstRow; r < endRow; ++r)
    for (int32_t c = firstColumn; c < endColumn; ++c) kept.push_back(at(r, c));
  g->coverage.swap(kept);
  g->left += firstColumn;
  g->top -= firstRow;
  g->width = endColumn - firstColumn;
  g->height = endRow - firstRow;
}

struct FreeTypeSession {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~FreeTypeSession() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

int compileFont(const Options& options) {
  const std::string& fontName = options.positional[0];
  const std::string& outputName = options.positional[1];
  std::vector<bool> wanted(kCodePointLimit, false);
  for (const std::string& list : options.ranges)
    if (!addRanges(list, &wanted)) return kExitFailure;
  for (const std::string& text : options.textFiles)
    if (!addTextFile(text, &wanted)) return kExitFailure;
  if (options.ranges.empty() && options.textFiles.empty()) addRanges("0x20-0x7E", &wanted);

  // FreeType's own message for a missing file is vague; the system's is not.
  if (access(fontName.c_str(), R_OK) != 0) {
    fail("cannot open %s: %s", fontName.c_str(), std::strerror(errno));
    return kExitFailure;
  }
  FreeTypeSession ft;
  FT_Error error = FT_Init_FreeType(&ft.library);
  if (error) {
    fail("cannot start FreeType: %s", freeTypeReason(error));
    return kExitFailure;
  }
  error = FT_New_Face(ft.library, fontName.c_str(), options.faceIndex, &ft.face);
  if (error) {
    fail("cannot read %s as a font: %s", fontName.c_str(), freeTypeReason(error));
    return kExitFailure;
  }
  error = FT_Set_Pixel_Sizes(ft.face, 0, static_cast<FT_UInt>(options.size));
  if (error) {
    std::string sizes;
    for (int i = 0; i < ft.face->num_fixed_sizes; ++i)
      sizes += (i ? ", " : "") + std::to_string((ft.face->available_sizes[i].y_ppem + 32) >> 6);
    if (!sizes.empty())
      fail("%s has no %d-pixel size (it has %s)", fontName.c_str(), options.size, sizes.c_str());
    else
      fail("cannot set %d-pixel size for %s: %s", options.size, fontName.c_str(), freeTypeReason(error));
    return kExitFailure;
  }

  FT_Int32 loadFlags = FT_LOAD_RENDER | (options.mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
  std::vector<RenderedGlyph> glyphs;
  size_t missing = 0;
  for (uint32_t cp = 0; cp < kCodePointLimit; ++cp) {
    if (!wanted[cp]) continue;
    if (FT_Get_Char_Index(ft.face, cp) == 0) {
      ++missing;
      continue;
    }
    error = FT_Load_Char(ft.face, cp, loadFlags);
    if (error) {
      fail("glyph U+%04X: FreeType cannot render it: %s", cp, freeTypeReason(error));
      return kExitFailure;
    }
    FT_GlyphSlot slot = ft.face->glyph;
    RenderedGlyph g;
    g.codePoint = cp;
    g.width = static_cast<int32_t>(slot->bitmap.width);
    g.height = static_cast<int32_t>(slot->bitmap.rows);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
    std::string reason;
    if (!quantiseBitmap(ft.library, slot->bitmap, options.mono, &g.coverage, &reason)) {
      fail("glyph U+%04X: %s", cp, reason.c_str());
      return kExitFailure;
    }
    trimEmptyBorder(&g);
    glyphs.push_back(std::move(g));
  }
  if (glyphs.empty()) {
    fail("%s maps none of the requested code points", fontName.c_str());
    return kExitFailure;
  }

  // Scalable faces get whole-pixel metrics from FreeType (ascender rounded up, descender down).
  int64_t ascent = (ft.face->size->metrics.ascender + 63) >> 6;
  int64_t descent = (-ft.face->size->metrics.descender + 63) >> 6;
  for (const RenderedGlyph& g : glyphs) {
    if (g.height == 0) continue;
    ascent = std::max<int64_t>(ascent, g.top);
    descent = std::max<int64_t>(descent, int64_t{g.height} - g.top);
  }
  if (ascent > 127 || ascent < -128) {
    fail("ascent of %lld pixels does not fit the header byte (-128..127)", static_cast<long long>(ascent));
    return kExitFailure;
  }
  if (descent > 128 || descent < -127) {
    fail("descent of %lld pixels does not fit the header byte (-127..128)", static_cast<long long>(descent));
    return kExitFailure;
  }

  std::vector<FontGlyphSource> sources(glyphs.size());
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const RenderedGlyph& g = glyphs[i];
    FontGlyphSource& s = sources[i];
    s.codePoint = g.codePoint;
    s.width = g.width;
    s.height = g.height;
    s.xOffset = g.left;
    // Widened so that a huge glyph reaches the writer's field check instead of wrapping.
    int64_t yOffset = g.height ? descent + g.top - g.height : 0;
    s.yOffset = static_cast<int32_t>(std::clamp<int64_t>(yOffset, INT32_MIN, INT32_MAX));
    s.advance = g.advance;
    s.coverage = g.coverage.empty() ? nullptr : g.coverage.data();
  }
  std::vector<uint8_t> file;
  std::string reason;
  if (!encodeFontFile(sources.data(), sources.size(), static_cast<int8_t>(ascent),
                      static_cast<int8_t>(-descent), &file, &reason)) {
    fail("%s", reason.c_str());
    return kExitFailure;
  }
  if (!writeFileAtomically(outputName, file)) return kExitFailure;
  std::printf("%s: %zu glyphs, %zu requested code points not in the font, ascent %lld, descent %lld,"
              " %zu bytes\n",
              outputName.c_str(), glyphs.size(), missing, static_cast<long long>(ascent),
              static_cast<long long>(descent), file.size());
  return 0;
}

struct LoadedFontOwner {
  LoadedFont* font = allocLoadedFont();
  ~LoadedFontOwner() { freeLoadedFont(font); }
};

bool loadForReading(const std::string& name, LoadedFontOwner* owner) {
  if (!owner->font) {
    fail("out of memory");
    return false;
  }
  if (access(name.c_str(), R_OK) != 0) {
    fail("cannot open %s: %s", name.c_str(), std::strerror(errno));
    return false;
  }
  if (!loadFontFile(name.c_str(), owner->font)) {
    fail("%s is not a valid font file", name.c_str());
    return false;
  }
  return true;
}

std::string printable(uint32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return "";
  std::string s;
  appendUtf8(cp, &s);
  return s;
}

int describeFont(const std::string& name) {
  LoadedFontOwner owner;
  if (!loadForReading(name, &owner)) return kExitFailure;
  const LoadedFont* font = owner.font;
  std::printf("%s: %u glyphs, %u bytes\n", name.c_str(), font->glyphCount, font->fileSize);
  // Byte 9 holds the descent negated; people read the descent, as the guide names it.
  std::printf("metrics: ascent %d (header byte 8), descent %d (header byte 9, stored as %d); "
              "on the screen the line is %d pixels high\n",
              font->ascent, font->descent, -font->descent, font->ascent + font->descent);
  std::printf("code point  char  width height xOffset yOffset advance kind record\n");
  for (uint32_t i = 0; i < font->glyphCount; ++i) {
    const Glyph* g = font->glyphIndex[i].glyph;
    int kind = g->recordSize ? g->record[0] & 3 : -1;
    std::string shown = printable(g->codePoint);
    std::printf("U+%04X     %s%*s %5d %6d %7d %7d %7d %4d %6u\n", g->codePoint, shown.c_str(),
                shown.empty() ? 5 : 4, "", g->width, g->height, g->xOffset, g->yOffset, g->advance,
                kind, g->recordSize);
  }
  return 0;
}

enum class Placement { Screen, Image };

// The rows a line of glyphs covers relative to its y, for sizing the picture.
void lineExtent(const LoadedFont* font, const std::vector<const Glyph*>& line, Placement placement,
                int32_t* top, int32_t* bottom) {
  int32_t lineHeight = font->ascent + font->descent;
  *top = 0;
  *bottom = std::max(lineHeight, 1);
  for (const Glyph* g : line) {
    int32_t glyphTop = placement == Placement::Screen ? lineHeight - g->height - g->yOffset : g->yOffset;
    *top = std::min(*top, glyphTop);
    *bottom = std::max(*bottom, glyphTop + g->height);
  }
}

int32_t lineWidth(const std::vector<const Glyph*>& line) {
  int64_t pen = 0, right = 0;
  for (const Glyph* g : line) {
    right = std::max<int64_t>(right, pen + g->xOffset + g->width);
    pen += g->advance;
    right = std::max(right, pen);
  }
  return static_cast<int32_t>(std::min<int64_t>(right, kPreviewMaxSide));
}

// The same placement as fontPrint: the pen moves by each glyph's advance; the top row follows the
// target's rule.
void drawLine(const LoadedFont* font, const std::vector<const Glyph*>& line, int32_t x, int32_t y,
              Placement placement, Surface* picture) {
  int32_t lineHeight = font->ascent + font->descent;
  int32_t pen = x;
  for (const Glyph* g : line) {
    int32_t top = placement == Placement::Screen ? y + lineHeight - g->height - g->yOffset : y + g->yOffset;
    drawGlyph(picture, g, pen + g->xOffset, top, kInk);
    pen += g->advance;
  }
}

int previewFont(const std::string& fontName, const std::string& sample, const std::string& pictureName) {
  LoadedFontOwner owner;
  if (!loadForReading(fontName, &owner)) return kExitFailure;
  const LoadedFont* font = owner.font;
  std::vector<uint8_t> sampleBytes(sample.begin(), sample.end());
  std::vector<uint32_t> codePoints;
  size_t badAt = 0;
  if (!decodeUtf8(sampleBytes, &codePoints, &badAt)) {
    fail("sample text: invalid UTF-8 at byte %zu", badAt);
    return kExitFailure;
  }
  std::vector<const Glyph*> sampleLine;
  std::vector<uint32_t> missing;
  std::vector<bool> named(0x110000);
  for (uint32_t cp : codePoints) {
    if (const Glyph* g = findGlyph(font, cp)) {
      sampleLine.push_back(g);
    } else if (!named[cp]) {
      named[cp] = true;
      missing.push_back(cp);
    }
  }
  // A sample character outside the compiled --range would otherwise just vanish from the picture,
  // which reads as a fault of the font rather than of the range.
  if (!missing.empty()) {
    std::string list;
    for (uint32_t cp : missing) {
      char code[16];
      std::snprintf(code, sizeof code, "%sU+%04X", list.empty() ? "" : ", ", cp);
      list += code;
      if (cp != 0x20 && !printable(cp).empty()) list += " " + printable(cp);
    }
    std::fprintf(stderr, "morvane-font: left out of the preview's sample, not in the font: %s\n", list.c_str());
  }

  int32_t width = std::clamp(lineWidth(sampleLine) + 2 * kMargin, kPreviewMinWidth, kPreviewMaxSide);
  // Every glyph of the font, wrapped at the picture's width.
  std::vector<std::vector<const Glyph*>> chart(1);
  int32_t pen = 0;
  for (uint32_t i = 0; i < font->glyphCount; ++i) {
    const Glyph* g = font->glyphIndex[i].glyph;
    int32_t step = std::max({g->advance, g->xOffset + g->width, 1});
    if (pen > 0 && pen + step > width - 2 * kMargin) {
      chart.emplace_back();
      pen = 0;
    }
    chart.back().push_back(g);
    pen += step + 1;
  }

  struct PlacedLine { const std::vector<const Glyph*>* glyphs; Placement placement; int32_t y; };
  std::vector<PlacedLine> placed;
  int64_t y = kMargin;
  auto place = [&](const std::vector<const Glyph*>& line, Placement placement) {
    int32_t top, bottom;
    lineExtent(font, line, placement, &top, &bottom);
    placed.push_back({&line, placement, static_cast<int32_t>(std::min<int64_t>(y - top, kPreviewMaxSide))});
    y += bottom - top + 2;
  };
  place(sampleLine, Placement::Screen);
  for (const auto& line : chart) place(line, Placement::Screen);
  y += kMargin;
  place(sampleLine, Placement::Image);
  int32_t height = static_cast<int32_t>(std::min<int64_t>(y + kMargin, kPreviewMaxSide));

  Surface* picture = createSurface(width, height);
  if (!picture) {
    fail("out of memory for a %dx%d preview", width, height);
    return kExitFailure;
  }
  for (int64_t i = 0; i < int64_t{picture->stride} * picture->rows; ++i) picture->pixels[i] = kPaper;
  for (const PlacedLine& line : placed) {
    if (line.glyphs == &sampleLine || line.placement == Placement::Image) {
      drawLine(font, *line.glyphs, kMargin, line.y, line.placement, picture);
      continue;
    }
    int32_t chartPen = kMargin;
    for (const Glyph* g : *line.glyphs) {
      drawLine(font, {g}, chartPen, line.y, line.placement, picture);
      chartPen += std::max({g->advance, g->xOffset + g->width, 1}) + 1;
    }
  }
  // writePngFile takes packed rows; createSurface may pad them.
  std::vector<uint32_t> packed(static_cast<size_t>(width) * height);
  for (int32_t r = 0; r < height; ++r)
    std::copy_n(picture->pixels + static_cast<size_t>(r) * picture->stride, width, packed.data() + static_cast<size_t>(r) * width);
  freeSurface(picture);
  Surface packedView;
  packedView.width = packedView.stride = width;
  packedView.height = packedView.rows = height;
  packedView.pixels = packed.data();
  bool ok = writePngAtomically(pictureName, &packedView);
  packedView.pixels = nullptr;
  return ok ? 0 : kExitFailure;
}

bool parseInteger(const char* text, long low, long high, long* value) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno || end == text || *end || v < low || v > high) return false;
  *value = v;
  return true;
}

// Returns -1 to go on, else the exit code.
int parseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](const char** out) {
      if (i + 1 >= argc) {
        fail("option %s needs a value", arg.c_str());
        return false;
      }
      *out = argv[++i];
      return true;
    };
    const char* v = nullptr;
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "-s" || arg == "--size") {
      long size;
      if (!value(&v)) return kExitUsage;
      if (!parseInteger(v, 1, 1000, &size)) {
        fail("bad pixel size \"%s\" (1..1000)", v);
        return kExitUsage;
      }
      options->size = static_cast<int>(size);
    } else if (arg == "-r" || arg == "--range") {
      if (!value(&v)) return kExitUsage;
      options->ranges.push_back(v);
    } else if (arg == "-t" || arg == "--text") {
      if (!value(&v)) return kExitUsage;
      options->textFiles.push_back(v);
    } else if (arg == "--mono") {
      options->mono = true;
    } else if (arg == "--face") {
      if (!value(&v)) return kExitUsage;
      if (!parseInteger(v, 0, 0xFFFF, &options->faceIndex)) {
        fail("bad face index \"%s\"", v);
        return kExitUsage;
      }
    } else if (arg == "--info") {
      if (!value(&v)) return kExitUsage;
      options->infoFile = v;
    } else if (arg == "--preview") {
      if (!value(&v)) return kExitUsage;
      options->previewFile = v;
    } else if (arg == "--sample") {
      if (!value(&v)) return kExitUsage;
      options->sample = v;
    } else if (arg.size() > 1 && arg[0] == '-') {
      fail("unknown option %s (see --help)", arg.c_str());
      return kExitUsage;
    } else {
      options->positional.push_back(arg);
    }
  }
  if (!options->infoFile.empty()) {
    if (!options->positional.empty()) {
      fail("--info takes no font to compile (see --help)");
      return kExitUsage;
    }
    return -1;
  }
  if (options->positional.size() != 2) {
    fail("expected a font and an output file (see --help)");
    return kExitUsage;
  }
  if (options->size == 0) {
    fail("--size is required");
    return kExitUsage;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  int code = parseOptions(argc, argv, &options);
  if (code >= 0) return code;
  if (!options.infoFile.empty()) {
    code = describeFont(options.infoFile);
    if (code == 0 && !options.previewFile.empty())
      code = previewFont(options.infoFile, options.sample, options.previewFile);
    return code;
  }
  code = compileFont(options);
  if (code == 0 && !options.previewFile.empty())
    code = previewFont(options.positional[1], options.sample, options.previewFile);
  return code;
}
