// PLACEHOLDER: replaced by the built-in font work.
#include "draw/text8.h"
extern const uint8_t builtinGlyphs[256 * 8] = {};
