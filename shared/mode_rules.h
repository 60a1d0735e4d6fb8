// What the compatibility mode changes in code that both modes run, in one record: the one place
// that reads the mode switch fills it (shared/compat_mode_rules.cpp), and each hook reads the one
// field that names it. The record as initialised is the default mode, the specified behaviour.
#pragma once

// Written by start-up on the main thread, after the configuration and before a second thread
// exists; read-only after (a restart keeps the configuration and so the rules).
struct ModeRules {
  // The compatibility modules are registered on top of the specified ones.
  bool compatModules = false;
  // Drawing onto the screen blends translucent colours source over, as drawing onto an image does.
  bool blendOntoScreen = false;
  // Numbers read as integers truncate toward zero, as a C cast does, instead of rounding.
  bool truncateIntegers = false;
  // A number as blit's last argument is a fade level rather than the alpha flag's truth value.
  bool blitFadeLevel = false;
  // waitVblankStart sleeps to the next 1/60 s boundary instead of the 100 ms pause.
  bool paceToDisplayRate = false;
  // An error that the compatibility mode would avoid names compat = true on standard error.
  bool hintCompatSwitch = true;
  // The error screen waits for a key in the window instead of the console key wait.
  bool errorScreenWaitsForWindowKey = false;
  // The window keeps typed characters for the dialogs, presses buttons by letters in either case
  // and moves the stick by keys.
  bool windowKeysAsConsole = false;
  // The gamepad's left stick reports the analog position besides pressing the pad's directions.
  bool gamepadStickIsAnalog = false;
  // The window is titled by the game's folder and scaled to the display.
  bool windowNamedAndScaledForGame = false;
  // The window's per-event lines on standard error are written only when MORVANE_DEBUG asks.
  bool eventLinesOnRequest = false;
};

extern ModeRules gModeRules;

// Fills gModeRules from the configuration's mode switch.
void chooseModeRules();
