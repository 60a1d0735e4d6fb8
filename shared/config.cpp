// The one configuration record of the process.
#include "shared/config.h"

HostConfig gHostConfig;
