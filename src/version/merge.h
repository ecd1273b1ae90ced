#pragma once
// How the game reads a version document that stands on another (`inheritsFrom`, or a loader's
// document joined to the game's at installation): the child's entries win, arguments add up, and a
// library is named once whatever its version, so the loader's newer copy of a library the game
// also ships is the only one on the class path.
#include <string>

#include "platform/json.h"

namespace orvel::version {

// What names one library whatever its version: "group:artifact" of its Maven `name`, with
// ":classifier" when it has one (natives for one system are a library of their own). A name that is
// no coordinate is its own identity; an entry without a name has none (empty).
template <class J>
std::string library_identity(const J& library);

// `first`'s entries, then those of `second` whose identity `first` does not hold. Entries within one
// list are all kept, even when two share an identity: the game's own documents list one library twice
// for different systems, and the launch rules choose between them.
template <class J>
J merge_library_lists(const J& first, const J& second);

// The one document `child` stands for on top of `parent`:
// - `arguments.game` and `arguments.jvm`: the parent's followed by the child's;
// - `libraries`: merge_library_lists(child's, parent's), the child's first and winning;
// - every other field (`minecraftArguments`, `mainClass`, `jar`, `assetIndex`, `assets`,
//   `javaVersion`, `logging`, `downloads`, `type`, ...): the child's, else the parent's; but the
//   parent's `logging` stays where the child names no configuration and the merged class path's
//   log4j is older than 2.10 (keep_game_logging);
// - `inheritsFrom` the parent's own (so a longer chain can go on), never the child's.
// Shapes other than objects are taken as empty objects.
template <class J>
J merge_inherited(const J& parent, const J& child);

}  // namespace orvel::version
