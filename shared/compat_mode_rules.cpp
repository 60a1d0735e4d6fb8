// The compatibility mode's rules: the one reader of the mode switch outside the compatibility
// modules themselves.
#include "shared/config.h"
#include "shared/mode_rules.h"

void chooseModeRules() {
  gModeRules = ModeRules{};
  if (!gHostConfig.compat) return;
  gModeRules.compatModules = true;
  gModeRules.blendOntoScreen = true;
  gModeRules.truncateIntegers = true;
  gModeRules.blitFadeLevel = true;
  gModeRules.paceToDisplayRate = true;
  gModeRules.hintCompatSwitch = false;
  gModeRules.errorScreenWaitsForWindowKey = true;
  gModeRules.windowKeysAsConsole = true;
  gModeRules.gamepadStickIsAnalog = true;
  gModeRules.windowNamedAndScaledForGame = true;
  gModeRules.eventLinesOnRequest = true;
}
