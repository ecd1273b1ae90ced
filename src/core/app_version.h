#pragma once
// The application's version as the page, the changelog dialog and get_app_version know it
// ("1.0.0-beta.3"). Defined in a generated source of its own, not in a library, so that a build can
// link the same libraries into a launcher that is another version (see versions.cpp.in).
namespace orvel {

extern const char* const APP_VERSION;

}  // namespace orvel
