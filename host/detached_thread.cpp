// Detached threads where the platform has them.
#include "host/detached_thread.h"

#include <thread>

bool startDetachedThread(void (*body)()) {
  try {
    std::thread(body).detach();
  } catch (...) {
    return false;
  }
  return true;
}
