// What the front end asks of the page (web/page.js, reached through front/web/page_library.js). The
// page owns the canvas, the files and the browser's event loop: these calls hand it the pictures and
// the news of the run, and give it the thread. Script thread, which is the page's only thread.
#pragma once
#include <cstdint>

extern "C" {
// The game's screen: the canvas's size in pixels, and whether F5 restarts the game (the handheld
// mode; the desktop modes' scripts own every key).
void morvane_page_screen(int32_t width, int32_t height, int restartable);
// A picture for the canvas: width x height words, top row first, bytes red, green, blue, alpha.
void morvane_page_picture(const uint32_t* pixels, int32_t width, int32_t height);
// Presentations so far.
void morvane_page_frames(double presentations);
// The message of the script error that stopped the game; the error screen shows it too.
void morvane_page_error(const char* message);
// The game started again in the same run after F5 (the page starts a new run when this does not
// come soon, as the window restarts the whole program).
void morvane_page_restarted();
// The run ends with code; the page sees nothing of it after this.
void morvane_page_ended(int code);

// How many animation frames (the browser's pictures of the page) there have been so far.
double morvane_page_animation_frames();
// Gives the page the thread and returns when the wait is over (Asyncify unwinds the script's stack
// meanwhile); a page that has dropped the run never returns it.
enum PageWait { kUntilNextFrame = 0, kForMilliseconds = 1, kForAMoment = 2 };
void morvane_page_wait(int kind, double milliseconds);
// Fetches the site's fonts/NAME for each name (one a line) into folder/NAME, all at once; returns
// when every fetch has ended. A font the site lacks is missing in the folder, and opens as any
// missing file does.
void morvane_page_load_fonts(const char* names, const char* folder);
}
