// The debug output: standard error, apart from the program's standard output.
#pragma once
#include <cstddef>

// Formats into a 1024-byte buffer and writes it unchanged; callers carry their own line ends.
void debugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes bytes unchanged (Trace).
void debugWrite(const char* text, size_t length);

// Whether each keyboard and mouse event writes its line (" keyboard () 0x73." and the like).
// Written once by the front end before its threads start; read by the thread that delivers input.
extern bool gEventLines;
// debugLog for one input event, written only while gEventLines is set.
void eventLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
