// Ending the process from any thread while the other may still draw or run the script: every
// ending goes through endProcess, and so do the ending signals and the window's whole-program
// restart.
#pragma once

// Gives the console its settings back, asks the front end for the code to end with
// (FrontEnd::ending in shared/front_end.h), flushes every open C stream (as the C library's exit
// does: files that scripts wrote keep their bytes), then ends with that code. Runs no destructors
// or exit handlers, which the other thread may still be using. When two threads end the process
// at once, the first one's code stands and the other waits for the end.
[[noreturn]] void endProcess(int code);

// Start-up, first thing in main: from now on SIGINT, SIGTERM, SIGHUP and SIGQUIT end the process
// as endProcess does, whatever the threads are doing, and then by that same signal, so the parent
// learns how it ended. A signal ignored from the start (nohup) stays ignored.
void endOnSignals();

// Start-up, first thing in main, before anything changes argv or the working directory: what
// restartProgram starts again.
void rememberProgramStart(int argc, char** argv);
// Ends this run as endProcess does (without the ending hook) and runs the program again in this
// process, with the arguments, working directory and open files it started with: the window, its
// connection to the display and every thread go. On failure says so and ends with code 1.
[[noreturn]] void restartProgram();
