// Module registration in the fixed order scripts rely on.
#include "api/modules.h"

#include "shared/config.h"

void openScriptModules(lua_State* L) {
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
}
