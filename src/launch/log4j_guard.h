#pragma once
// Log4Shell (CVE-2021-44228) closed under every loader. A chat line "${jndi:ldap://…}" makes a
// client's log4j load code from anywhere unless one of two things stops it: the property
// -Dlog4j2.formatMsgNoLookups=true, which log4j reads only from 2.10 on, or a logging configuration
// that writes messages without lookups. The game's own configuration (`logging.client`) is such a
// one; Forge's documents for 1.11.2 and 1.12.2 empty it ("logging": {}) while they still load log4j
// 2.8.1, so for a log4j before 2.10 the game's configuration is kept, and where no document of the
// chain has one the launcher writes its own.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace orvel::launch {

// The numbers of the log4j-core version that the document's libraries put on the class path (the
// first org.apache.logging.log4j:log4j-core entry that applies on this system): "2.8.1" is 2, 8, 1
// and "2.0-beta9" is 2, 0. None when the libraries carry no log4j-core.
template <class J>
std::optional<std::vector<std::uint32_t>> log4j_core_version(const J& document);

// Whether the document's log4j-core is one that the property leaves with lookups open (before 2.10).
template <class J>
bool lookups_need_configuration(const J& document);

// The document's logging.client when it names a configuration (an `argument` and a `file.id`).
template <class J>
const J* client_logging(const J& document);

// After `merged` was made from `parent` and `child`: when the child names no configuration of its
// own, the parent does and the merged class path's log4j needs one, the parent's `logging` stays.
// From 2.10 on the child's choice stands (Forge 1.13 and later bring their own configuration).
template <class J>
void keep_game_logging(J& merged, const J& parent, const J& child);

// The launcher's own configuration, for a chain that needs one and has none: a log4j2 XML that
// log4j 2.0-beta9 to 2.9 all read, written below assets/log_configs as the game's would be.
inline constexpr const char* OWN_LOGGING_ID = "orvel-client-nolookups.xml";
const std::string& own_logging_configuration();

// The launcher's configuration at `file`, written when it is missing or not the launcher's text.
Result<void> ensure_own_logging(const std::filesystem::path& file);

}  // namespace orvel::launch
