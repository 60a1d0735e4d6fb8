// The default mode's hint: after a script error that the compatibility mode would have avoided,
// one line on standard error names the switch. Most games written for the console stop on such an
// error, and the error line alone does not tell their players that a switch exists.
#pragma once
#include <string>
#include <vector>

// A name that a state with the compatibility modules has and a state without them lacks, found by
// opening one of each: a global module ("Mp3"), a function in a module both have ("System",
// "quit"), or a method of a class both have ("Font", "setPixelSizes").
struct CompatOnlyName {
  enum Kind { Module, Function, Method };
  Kind kind = Module;
  std::string owner;  // the module or class; empty for a module
  std::string name;
};
// Sorted by kind, owner and name. Empty when memory is short. Opens two states on this thread and
// leaves the process-wide hooks that opening the compatibility modules sets as they were.
std::vector<CompatOnlyName> compatOnlyNames();

// The reason for the hint that the error message calls for, or empty when it calls for none.
// failedLoad is the name the last failed Image.load or Font.load was given (empty for none); file
// names are looked up relative to the working directory, and the script's line that the message's
// position names is read from its file when the message alone does not tell which name it was.
std::string compatHintReason(const char* message, const char* failedLoad);

// Prints "morvane: hint: ..." on standard error when the message calls for a hint. Never raises
// or throws. Run it once the script's state has closed.
void printCompatHint(const char* message, const char* failedLoad) noexcept;
