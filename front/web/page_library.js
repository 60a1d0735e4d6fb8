// The page's side of front/web/page_calls.h: each call goes to the page's own object, given to the
// factory as morvanePage (web/page.js). The waits unwind the script through Asyncify, and the
// page's callback rewinds it; the rewind runs as the runtime's other callbacks do, so the run's
// own ending (an exit status thrown through it) stays quiet.
mergeInto(LibraryManager.library, {
  morvane_page_screen: function(width, height, restartable) {
    Module['morvanePage'].screen(width, height, restartable !== 0);
  },
  morvane_page_picture: function(pixels, width, height) {
    // A reader rather than the bytes: the page may put the picture on the canvas later, when the
    // memory may have grown and an earlier view of it is gone.
    Module['morvanePage'].picture(() => HEAPU8.subarray(pixels, pixels + width * height * 4), width, height);
  },
  morvane_page_frames: function(presentations) {
    Module['morvanePage'].frames(presentations);
  },
  morvane_page_error: function(message) {
    Module['morvanePage'].error(UTF8ToString(message));
  },
  morvane_page_restarted: function() {
    Module['morvanePage'].restarted();
  },
  morvane_page_ended: function(code) {
    Module['morvanePage'].ended(code);
  },
  morvane_page_animation_frames: function() {
    return Module['morvanePage'].animationFrames();
  },
  morvane_page_wait__deps: ['$Asyncify', '$callUserCallback'],
  morvane_page_wait: function(kind, milliseconds) {
    return Asyncify.handleSleep(function(wakeUp) {
      Module['morvanePage'].wait(kind, milliseconds, function() { callUserCallback(wakeUp); });
    });
  },
  morvane_page_load_fonts__deps: ['$Asyncify', '$callUserCallback'],
  morvane_page_load_fonts: function(names, folder) {
    var list = UTF8ToString(names).split('\n').filter(function(name) { return name !== ''; });
    var path = UTF8ToString(folder);
    return Asyncify.handleSleep(function(wakeUp) {
      Module['morvanePage'].loadFonts(list, path, function() { callUserCallback(wakeUp); });
    });
  },
});
