// Registration of the compatibility mode's modules and rules, in one place.
#include "api/compat.h"

#include "api/compat_files.h"
#include "api/modules.h"
#include "files/compat_jpeg_fallback.h"
#include "shared/mode_rules.h"

int pushFileNameToOpen(lua_State* L, int index) {
  // A state with the compatibility modules finds the file the name stands for (letter case, device
  // names); a state without them opens the name as given.
  if (compatFileNames(L)) {
    pushResolvedName(L, index, PathUse::Read);
  } else {
    lua_pushvalue(L, index);
  }
  return lua_gettop(L);
}

void openCompatibility(lua_State* L) {
  // Games were drawn on a screen that blends, and their numbers cut to integers by a C cast.
  openCompatFiles(L);
  openCompatSystem(L);
  openCompatDialogs(L);
  openCompatImage(L);
  openCompatControls(L);
  openCompatSound(L);
  openCompatFont(L);
  openCompatIntraFont(L);
  openCompatNetwork(L);
  openCompatMissingFunctions(L);
  // Games ship JPEGs as image editors save them: progressive, grey-scale, CMYK.
  gJpegFallback = compatJpegFallback();
}
