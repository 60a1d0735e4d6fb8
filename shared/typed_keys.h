// Characters typed in the window, kept in order for the compatibility mode's dialogs and text
// entry: a button mask loses the order of keys and their case, a text entry needs both.
// One writer (the window thread's keyboard callback) and one reader (the script thread).
#pragma once
#include <cstdint>

// Window thread. A full queue drops the character: nobody is reading it then.
void pushTypedKey(uint8_t key);
// Script thread: the oldest character not yet taken, false when there is none.
bool popTypedKey(uint8_t* key);
// Script thread: forgets what was typed before a dialog opened.
void discardTypedKeys();
