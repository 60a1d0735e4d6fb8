// The file name that the last failed Image.load or Font.load was given. Their error messages do
// not name the file; the host reads it after the script's error to tell whether the compatibility
// mode would have found the file. Script thread only.
#pragma once

void recordFailedLoad(const char* name);
// Empty when no load has failed, or when the name was too long to keep.
const char* lastFailedLoad();
