#pragma once
#include "platform/fs.h"
#include "install/catalogue.h"
