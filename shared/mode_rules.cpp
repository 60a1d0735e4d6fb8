// The one record of the mode's rules.
#include "shared/mode_rules.h"

ModeRules gModeRules;
