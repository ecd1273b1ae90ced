#include "install/loaders/loader_stage.h"
#include "install/stages/progress.h"
