// The window's one record.
#include "front/window/window_state.h"

WindowState gWindow;
