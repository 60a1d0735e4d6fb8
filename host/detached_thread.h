// A thread of the host's own that runs until the process ends. The browser build has no threads:
// its version of this (host/web/) makes none, and what would have run there does without.
#pragma once

// Starts body on a detached thread. False when none could be made.
bool startDetachedThread(void (*body)());
