#include "install/catalogue.h"
const char* home = std::getenv("HOME");
const auto handed = env.getenv("HOME");
const auto variables = orvel::app_folders::process_env();
