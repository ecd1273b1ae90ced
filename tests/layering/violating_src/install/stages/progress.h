#pragma once
#include "install/loaders/loader_stage.h"
