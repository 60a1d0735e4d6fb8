// Starting a game from its folder: the folder's morvane.lua, or, in a folder copied from the
// console's memory card (which has none), the console's own main script names.
#pragma once
#include <cstdint>
#include <string>

// The main script of a folder without morvane.lua: the first of index.lua, script.lua and
// main.lua that is a file in folder, in that order, each in its exact spelling first and else in
// any letter case (the first such name in byte order). Empty when there is none.
std::string findConsoleMainScript(const char* folder);

// The configuration pass of a game whose folder is already the working directory. folderName is
// the folder as the user named it, or null when none was named: then morvane.lua is read as
// always. A named folder without morvane.lua runs its console main script in the handheld mode
// with the compatibility mode on, and one line on standard error, after program's name, says so;
// with no such script either it says that instead and fails. Fills gHostConfig and the screen
// size; false when the game cannot start (exit code 1).
bool configureGameFolder(const char* program, const char* folderName, int32_t* width, int32_t* height);

// After a failed configuration pass of the windowed program in the working directory: when that
// holds no morvane.lua but a console main script, one line on standard error says that naming the
// folder, "program .", plays it as a memory card copy. Prints nothing otherwise.
void hintCardCopy(const char* program);
