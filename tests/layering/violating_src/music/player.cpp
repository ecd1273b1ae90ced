#include "install/catalogue.h"
#include "core/app_state.h"
#include "tl/expected.hpp"
#include "beside.h"
void say() { std::fprintf(stderr, "x"); }
const char* seen = "--- stderr ---";
void tell() { std::cerr << "y"; }
const char* key = getenv("CURSEFORGE_API_KEY");
