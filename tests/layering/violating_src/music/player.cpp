#include "install/catalogue.h"
#include "core/app_state.h"
#include "tl/expected.hpp"
#include "beside.h"
