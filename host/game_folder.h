// Starting a game from its folder: the folder's morvane.lua, or, in a folder copied from the
// console's memory card (which has none), the script that the game starts at.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The names of the files a script's text loads by name, in lower case: the last part of each
// string in the arguments of dofile and loadfile, and each module named to require with ".lua"
// added (unless it ends so already). Calls inside comments and strings do not count.
std::vector<std::string> namesLoadedByScript(std::string_view text);

// The main script of a folder without morvane.lua. The candidates are index.lua, script.lua and
// main.lua, each in its exact spelling first and else in any letter case (the first such name in
// byte order); with none of them, every .lua file at the top of the folder. Of several candidates
// the main script is one that no other candidate loads (namesLoadedByScript): among the console's
// names the first such in that order, or the first of all when each is loaded by another; among
// other .lua files the only such one. Empty when there is none; then *undecided holds the files
// that could each be it (none when the folder holds no .lua file).
std::string findConsoleMainScript(const char* folder, std::vector<std::string>* undecided);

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
