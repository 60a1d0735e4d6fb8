// The browser build's threads: a page that needs no special headers has none.
#include "host/detached_thread.h"

bool startDetachedThread(void (*)()) { return false; }
