#include "music/player.h"
#include "install/catalogue.h"
