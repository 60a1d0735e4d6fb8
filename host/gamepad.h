// Gamepads as the handheld console's buttons and stick, through SDL's game-controller database,
// read by a thread of their own and written into the shared input state like key presses.
#pragma once

// True when this build reads gamepads (SDL2 was found).
bool gamepadsAvailable();
// Starts the gamepad thread: every gamepad plugged in, now or later, presses console buttons; in
// the compatibility mode (read once, here) the left stick is the console's stick too. False when
// SDL cannot start or the build has no SDL2; the game runs on the keyboard then.
bool startGamepads();
// Stops the thread and lets go of the buttons its gamepads held. For tests; the programs end
// without it.
void stopGamepads();
