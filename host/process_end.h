// Ending the process from any thread while the other may still draw or run the script: every
// ending goes through endProcess.
#pragma once

// Runs on the ending thread before the streams are flushed, with the code the process is ending
// with, and returns the code it ends with (the headless runner writes its last picture here, and
// turns a success into a failure when a picture it was asked for could not be written). It must
// not end the process itself.
using EndingHook = int (*)(int code);
// Set once at start-up, before a second thread exists.
void setEndingHook(EndingHook hook);

// Gives the console its settings back, runs the ending hook, flushes every open C stream (as the
// C library's exit does: files that scripts wrote keep their bytes), then ends with code. Runs no
// destructors or exit handlers, which the other thread may still be using. When two threads end
// the process at once, the first one's code stands and the other waits for the end.
[[noreturn]] void endProcess(int code);
