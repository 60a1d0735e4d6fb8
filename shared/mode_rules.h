// What the compatibility mode changes in code that both modes run, in one record: filled once when
// the compatibility modules are registered (api/compat.cpp), read at the hooks that name a field.
// Every field false is the default mode, the specified behaviour.
#pragma once

// Written by the script thread while it opens a state, before the script runs; the window thread
// reads it only after the first presentation.
struct ModeRules {
  // Drawing onto the screen blends translucent colours source over, as drawing onto an image does.
  bool blendOntoScreen = false;
  // Numbers read as integers truncate toward zero, as a C cast does, instead of rounding.
  bool truncateIntegers = false;
};

extern ModeRules gModeRules;
