#pragma once
// What a version document says about Log4Shell (CVE-2021-44228): the log4j-core its libraries put on
// the class path, whether that release needs a logging configuration to write messages without
// lookups (before 2.10 the -Dlog4j2.formatMsgNoLookups property is not read), and the merge's rule
// that keeps the game's configuration where a loader's document empties it ("logging": {}, Forge's
// for 1.11.2 and 1.12.2 over log4j 2.8.1). The launch writes its own configuration where the chain
// has none (launch/log4j_guard.h).
#include <cstdint>
#include <optional>
#include <vector>

namespace orvel::version {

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

}  // namespace orvel::version
