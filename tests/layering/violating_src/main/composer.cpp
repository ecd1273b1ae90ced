#include "install/catalogue.h"
