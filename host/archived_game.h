// Games started from a zip archive: installed into the memory card folder the way the console
// holds games, then run from there as a folder is.
#pragma once
#include <string>

// Whether a game named on the command line is a zip archive: a file (not a folder) whose name
// ends in .zip in any letter case.
bool namesGameArchive(const char* path);

// Installs the archive at path into the default card folder, under PSP/GAME/ and the archive's
// name without .zip, and puts that folder in *folder (installGameArchive says what is refreshed
// there). The first install says where on standard error. False after one line on standard
// error, after program's name, when the archive is refused or cannot be installed (exit code 1).
bool installArchivedGame(const char* program, const char* path, std::string* folder);
