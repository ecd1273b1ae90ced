#pragma once
#include "platform/fs.h"
#include "main/app_state.h"
