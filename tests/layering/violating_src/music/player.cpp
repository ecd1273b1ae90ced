#include "install/catalogue.h"
#include "main/app_state.h"
#include "tl/expected.hpp"
#include "beside.h"
