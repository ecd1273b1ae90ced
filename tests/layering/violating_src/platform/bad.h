#pragma once
#include "platform/fs.h"
#include "install/catalogue.h"
inline void tell() { std::cerr << "x"; }
