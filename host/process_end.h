// Ending the process from any thread while the other may still draw or run the script: every
// ending goes through endProcess.
#pragma once

// Gives the console its settings back, asks the front end for the code to end with
// (FrontEnd::ending in shared/front_end.h), flushes every open C stream (as the C library's exit
// does: files that scripts wrote keep their bytes), then ends with that code. Runs no destructors
// or exit handlers, which the other thread may still be using. When two threads end the process
// at once, the first one's code stands and the other waits for the end.
[[noreturn]] void endProcess(int code);
