// Ending the process from any thread while the other may still draw: flush standard output and
// error, then end at once, running no destructors or exit handlers that the other thread may use.
#pragma once

[[noreturn]] void endProcess(int code);
