#pragma once
#include "platform/fs.h"
#include "core/app_state.h"
inline orvel::Diagnostics& sink() { return orvel::standard_error(); }
