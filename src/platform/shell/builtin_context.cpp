// Kept apart from app_context.cpp: only the running shell needs the generated tables, so tests of
// the pure functions link without them.
#include "platform/shell/app_context.h"
#include "platform/shell/embedded_assets.h"

namespace orvel::shell {

Result<AppContext> builtin_app_context() { return parse_app_context(EMBEDDED_APP_CONFIG); }

}  // namespace orvel::shell
