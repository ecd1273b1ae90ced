#pragma once
// What the update check compares against and reports as `current`; not derived from the application's
// own version text (get_app_version), which is written differently. Defined beside that text in the
// executable's generated version source.
namespace orvel::updater {

extern const char* const CURRENT_VERSION;

}  // namespace orvel::updater
