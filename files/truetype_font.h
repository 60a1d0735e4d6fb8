// Outline fonts (TrueType, OpenType) drawn at any pixel size: faces loaded once and shared, one
// glyph cache per face and size, anti-aliased text blended onto a Surface. Single-threaded: only
// the script thread (or a benchmark, or a fuzz target) draws text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "draw/surface.h"

struct TrueTypeFace;
struct TrueTypeSize;

// A font as a script holds it: a face and the size it is drawn at. Both are shared, counted.
struct TrueTypeFont {
  TrueTypeFace* face = nullptr;
  TrueTypeSize* size = nullptr;
  int32_t pixelWidth = 0;
  int32_t pixelHeight = 0;
};

// Sizes are held to this range: a glyph's coverage is width x height bytes, so an unbounded size
// from a script could ask for gigabytes per glyph.
constexpr int32_t kMaxTrueTypePixels = 512;
constexpr int32_t kDefaultTrueTypePixels = 16;
// A file larger than this is not taken as a font.
constexpr size_t kMaxTrueTypeFileBytes = 64u << 20;

// A glyph whose coverage would take more than this many em squares of its size is not cached but
// rendered anew, only the part that lands on the target, each time it is drawn: a damaged font's
// glyphs of thousands of pixels would otherwise fill a size's cache and empty it on every line.
// Read when a size first meets a glyph; tests set 0 to send every glyph with ink down that path.
extern int32_t gTrueTypeCachedGlyphEms;

// The rendering the outline fonts of the process have done, for the tests and benchmarks that check
// the cache spares it. Written by the thread that draws text.
struct TrueTypeWork {
  uint64_t glyphsRendered = 0;  // coverage maps made: whole glyphs for the cache, or drawn pieces
  uint64_t pixelsRendered = 0;  // the pixels of those maps
  uint64_t cachesEmptied = 0;   // times a size's cache outgrew its budget and started again
};
extern TrueTypeWork gTrueTypeWork;

// The faces installed with the programs.
enum class BundledFace {
  Sans, SansBold, SansOblique, SansBoldOblique,
  Serif, SerifBold, SerifItalic, SerifBoldItalic,
  Mono, MonoBold, MonoOblique, MonoBoldOblique,
};
constexpr int kBundledFaceCount = 12;

// The file name of a bundled face within the faces folder.
const char* bundledFaceFile(BundledFace face);
// The folder holding the bundled faces: beside the running program (a build tree's fonts/) or in
// the installed share/morvane/fonts; empty when neither holds them.
const std::string& bundledFacesFolder();

// Whether outline fonts can be read at all in this build.
bool trueTypeAvailable();

// A new font at the default size from a file's bytes, taking ownership of the malloc'd block
// whatever the outcome; nullptr when the bytes are not a font FreeType reads or memory is short.
TrueTypeFont* openTrueTypeBytes(uint8_t* bytes, size_t size);
// A new font on a bundled face at the default size; the face is loaded once per process and
// shared by every font made on it afterwards, so this is cheap after the first call.
TrueTypeFont* openBundledFace(BundledFace face);
// Releases the font and its holds on the face and size; accepts nullptr.
void freeTrueTypeFont(TrueTypeFont* font);
// The memory only this font keeps alive, for the collector's accounts: its file's bytes and
// FreeType's records of it, the same from its opening to its end; 0 on a bundled face, which stays
// loaded for the life of the process, and for nullptr. Cached glyphs are not counted.
size_t trueTypeFontHeldBytes(const TrueTypeFont* font);

// Sets the size in pixels; width 0 (or less) follows the height, keeping the face's proportions,
// and height 0 (or less) follows the width. Both are held to 1..kMaxTrueTypePixels. False (the
// size unchanged) when memory is short or the face refuses the size.
bool setTrueTypePixelSizes(TrueTypeFont* font, int32_t width, int32_t height);

// How the bytes of a text are read: UTF-8, or the four-byte code points that L makes.
enum class TextForm { Utf8, CodePoints };
// CodePoints when the text can only be L's form: a whole number of four-byte values, each at most
// U+10FFFF (so every fourth byte is zero, which no sound UTF-8 text has); else Utf8.
TextForm guessTextForm(const char* text, size_t length);

// The code point at *position (which must be below length), moving past it; a malformed UTF-8
// byte reads as U+FFFD.
uint32_t readTextCodePoint(const char* text, size_t length, size_t* position, TextForm form);

struct TextExtent {
  int64_t width = 0;    // the pen's travel: the sum of the advances
  int32_t ascent = 0;   // pixels above the baseline that ink may reach, for this size
  int32_t descent = 0;  // pixels below it
};
TextExtent measureTrueTypeText(TrueTypeFont* font, const char* text, size_t length, TextForm form);

// Draws text with its baseline at y and its pen starting at x, blending the colour (its alpha
// scaled by each pixel's coverage) over the target, clipped to it and to [clipLeft, clipRight).
// Returns the pen's x after the text.
int64_t drawTrueTypeText(Surface* target, TrueTypeFont* font, int64_t x, int64_t y, const char* text,
                         size_t length, TextForm form, ColorWord colour, int64_t clipLeft, int64_t clipRight);
