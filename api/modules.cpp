// Module registration in the fixed order scripts rely on.
#include "api/modules.h"

#include "api/compat.h"
#include "api/failed_load.h"
#include "files/image_load.h"
#include "shared/config.h"
#include "shared/mode_rules.h"

void openScriptModules(lua_State* L) { openScriptModulesOfMode(L, gModeRules.compatModules); }

void openScriptModulesOfMode(lua_State* L, bool compatModules) {
  openFailedLoadRecord(L);
  openSoundModules(L);
  openImage(L);
  openColor(L);
  openFont(L);
  registerScreen(L);
  if (gHostConfig.displayMode == kHandheldMode) {
    openControls(L);
  } else {
    openInput(L);
  }
  openTimer(L);
  openSystem(L);
  gJpegFallback = nullptr;
  // The one switch between the modes: the compatibility mode adds its modules and rules on top.
  if (compatModules) openCompatibility(L);
}
