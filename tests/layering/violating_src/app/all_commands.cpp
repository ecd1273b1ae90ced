#include "music/player.h"
#include "install/catalogue.h"
Diagnostics& sink = standard_error();
