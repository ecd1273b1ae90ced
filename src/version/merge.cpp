#include "version/merge.h"

#include <set>

#include "platform/maven.h"
#include "version/log4j_logging.h"

namespace orvel::version {

template <class J>
std::string library_identity(const J& library) {
    const std::string* name = text_member(library, "name");
    if (name == nullptr) return {};
    // "group:artifact:version[:classifier][@extension]": the extension belongs to the file, not to
    // what the library is.
    const std::string_view plain = std::string_view(*name).substr(0, name->find('@'));
    auto coordinate = MavenCoordinate::parse(plain);
    if (!coordinate) return *name;
    std::string identity = coordinate->group + ":" + coordinate->artifact;
    if (coordinate->classifier) identity += ":" + *coordinate->classifier;
    return identity;
}

template <class J>
J merge_library_lists(const J& first, const J& second) {
    J merged = J::array();
    std::set<std::string> taken;
    if (first.is_array())
        for (const J& library : first) {
            merged.push_back(library);
            if (auto identity = library_identity(library); !identity.empty()) taken.insert(identity);
        }
    if (second.is_array())
        for (const J& library : second) {
            const std::string identity = library_identity(library);
            if (!identity.empty() && taken.count(identity) != 0) continue;
            merged.push_back(library);
        }
    return merged;
}

template <class J>
J merge_inherited(const J& parent, const J& child) {
    static const J EMPTY = J::object();
    const J& base = parent.is_object() ? parent : EMPTY;
    const J& top = child.is_object() ? child : EMPTY;

    J merged = base;
    for (auto it = top.begin(); it != top.end(); ++it) {
        if (it.key() == "inheritsFrom" || it.key() == "arguments" || it.key() == "libraries") continue;
        merged[it.key()] = it.value();
    }

    static const J NONE = J::array();
    const J* child_libraries = array_member(top, "libraries");
    const J* parent_libraries = array_member(base, "libraries");
    if (child_libraries != nullptr || parent_libraries != nullptr)
        merged["libraries"] = merge_library_lists(child_libraries ? *child_libraries : NONE,
                                                  parent_libraries ? *parent_libraries : NONE);

    const J* child_arguments = object_member(top, "arguments");
    const J* parent_arguments = object_member(base, "arguments");
    if (child_arguments != nullptr) {
        J arguments = parent_arguments != nullptr ? *parent_arguments : J::object();
        for (auto it = child_arguments->begin(); it != child_arguments->end(); ++it) {
            const J* inherited = array_member(arguments, it.key().c_str());
            if (it.value().is_array() && inherited != nullptr) {
                J joined = *inherited;
                for (const J& entry : it.value()) joined.push_back(entry);
                arguments[it.key()] = std::move(joined);
            } else {
                arguments[it.key()] = it.value();
            }
        }
        merged["arguments"] = std::move(arguments);
    }
    // An emptied configuration ("logging": {}) would otherwise open the lookups of an old log4j.
    keep_game_logging(merged, base, top);
    return merged;
}

template std::string library_identity<Json>(const Json&);
template std::string library_identity<SortedJson>(const SortedJson&);
template Json merge_library_lists<Json>(const Json&, const Json&);
template SortedJson merge_library_lists<SortedJson>(const SortedJson&, const SortedJson&);
template Json merge_inherited<Json>(const Json&, const Json&);
template SortedJson merge_inherited<SortedJson>(const SortedJson&, const SortedJson&);

}  // namespace orvel::version
