// Registration of the compatibility mode's modules and rules, in one place.
#include "api/compat.h"

#include "api/compat_files.h"
#include "api/modules.h"

const char* (*gCompatFileName)(lua_State* L, int index) = nullptr;

void openCompatibility(lua_State* L) {
  openCompatFiles(L);
  openCompatSystem(L);
  openCompatImage(L);
  openCompatControls(L);
}
