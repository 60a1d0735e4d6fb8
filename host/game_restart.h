// Restarting the game in the window (F5): the running script is unwound by a hook, its Lua state
// closed with every object it made, and the main script run again in a fresh state.
#pragma once

struct lua_State;

// Start-up, before the script thread exists: from now on every script state carries the hook
// that answers a restart request, and the folder the game started in is the one it restarts in.
void enableGameRestart();
// Any thread: ask the running script to stop at its next few instructions and start again.
void requestGameRestart();
// Script thread: installs the hook in a new script state when restarts are enabled.
void installRestartHook(lua_State* L);
// Script thread, before L is closed: hurryGameRestart lets it be.
void forgetRestartHook(lua_State* L);
// Script thread, at each presentation: a game that spends its frames waiting in Morvane's calls
// runs few instructions a frame, and the hook's count would take seconds to run out. With a
// request waiting, the main script's next instruction answers it instead. A game that runs its
// loop in a coroutine of its own gets no hurry there, only the whole program's restart.
void hurryGameRestart();
// Script thread, after the script returned: true once for each request, and then the process-wide
// state a game starts with is back (screen cleared, start folder, input latches, pacing).
bool takeGameRestart();
// True while a request is waiting: the error that unwinds the script is not the game's own.
bool gameRestartPending();
