// Where the window's screenshots (F12) are written: the game's folder, or a Morvane folder in the
// user's pictures folder when the game's folder cannot be written (an installed example, a
// read-only card copy).
#pragma once
#include <cstdint>
#include <string>

// The folder screenshots fall back to: picturesDir/Morvane when picturesDir (XDG_PICTURES_DIR's
// value, may be null) is an absolute path, else home/Pictures/Morvane when home is; empty when
// neither is.
std::string fallbackScreenshotFolder(const char* picturesDir, const char* home);

// Writes a picture of width x height colour words, top row first, as a new
// screenshot-YYYYMMDD-HHMMSS.png in folder, else in the fallback folder (created when missing),
// and says on standard error where it went, or why it went nowhere. The path written, or empty.
std::string saveScreenshotFile(const char* folder, const uint32_t* pixels, int32_t width, int32_t height);
