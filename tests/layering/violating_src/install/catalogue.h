#pragma once
#include "platform/fs.h"
#include "core/app_state.h"
