// The installed front end.
#include "shared/front_end.h"

FrontEnd gFrontEnd;

void installFrontEnd(const FrontEnd& frontEnd) { gFrontEnd = frontEnd; }
