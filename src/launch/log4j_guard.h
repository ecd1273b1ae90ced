#pragma once
// Log4Shell (CVE-2021-44228) closed under every loader. A chat line "${jndi:ldap://…}" makes a
// client's log4j load code from anywhere unless one of two things stops it: the property
// -Dlog4j2.formatMsgNoLookups=true, which log4j reads only from 2.10 on, or a logging configuration
// that writes messages without lookups. The game's own configuration (`logging.client`) is such a
// one; Forge's documents for 1.11.2 and 1.12.2 empty it ("logging": {}) while they still load log4j
// 2.8.1, so for a log4j before 2.10 the game's configuration is kept, and where no document of the
// chain has one the launcher writes its own. What the documents say of it is read in
// version/log4j_logging.h.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"
#include "version/log4j_logging.h"

namespace orvel::launch {

// The launcher's own configuration, for a chain that needs one and has none: a log4j2 XML that
// log4j 2.0-beta9 to 2.9 all read, written below assets/log_configs as the game's would be.
inline constexpr const char* OWN_LOGGING_ID = "orvel-client-nolookups.xml";
const std::string& own_logging_configuration();

// The launcher's configuration at `file`, written when it is missing or not the launcher's text.
Result<void> ensure_own_logging(const std::filesystem::path& file);

}  // namespace orvel::launch
