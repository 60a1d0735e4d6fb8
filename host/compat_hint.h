// The default mode's hint: after a script error that the compatibility mode would have avoided,
// one line on standard error names the switch. Most games written for the console stop on such an
// error, and the error line alone does not tell their players that a switch exists.
#pragma once
#include <string>

// The reason for the hint that the error message calls for, or empty when it calls for none.
// failedLoad is the name the last failed Image.load or Font.load was given (empty for none); file
// names are looked up relative to the working directory.
std::string compatHintReason(const char* message, const char* failedLoad);

// Prints "morvane: hint: ..." on standard error when the message calls for a hint, using the name
// the api recorded for a failed load. Never raises or throws.
void printCompatHint(const char* message) noexcept;
