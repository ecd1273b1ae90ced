#pragma once
#include "install/stages/progress.h"
