#pragma once
// This platform as version documents name it: the operating system and the architecture that `os`
// conditions are matched against, the classifier of its native archives, and the reading of a
// `rules` list that decides whether an entry (a library, a game argument) applies here.
#include <string>
#include <string_view>

namespace orvel::version {

#if defined(__APPLE__)
inline constexpr std::string_view RULE_OS_NAME = "osx";
#else
inline constexpr std::string_view RULE_OS_NAME = "linux";
#endif

#if defined(__aarch64__) || defined(__arm64__)
inline constexpr std::string_view RULE_ARCH = "arm64";
#elif defined(__x86_64__)
inline constexpr std::string_view RULE_ARCH = "x86_64";
#else
inline constexpr std::string_view RULE_ARCH = "unknown";
#endif

// The classifier of this system's native-library archives in documents that name them per system
// (`downloads.classifiers`).
#if defined(__APPLE__)
inline constexpr std::string_view NATIVES_CLASSIFIER = "natives-osx";
#else
inline constexpr std::string_view NATIVES_CLASSIFIER = "natives-linux";
#endif

// Whether `rules` let their entry apply on this system. No list allows it; otherwise the last rule
// that applies here decides by its `action` ("allow", or none, allows). A rule does not apply when its `os` names another system (the name "unknown" counts as
// this one) or the 32-bit "x86" architecture, or when its `features` are not all false. Works on
// both JSON types the documents are read into.
template <class Document>
bool rules_allow(const Document* rules);

// Whether a version document's entry (a library) applies on this system by its own `rules`.
template <class Document>
bool entry_allowed_here(const Document& entry) {
    if (!entry.is_object()) return true;
    auto rules = entry.find("rules");
    return rules == entry.end() || rules_allow(&*rules);
}

template <class Document>
bool rules_allow(const Document* rules) {
    if (rules == nullptr || !rules->is_array()) return true;
    auto member = [](const Document& object, const char* key) -> const Document* {
        if (!object.is_object()) return nullptr;
        auto it = object.find(key);
        return it == object.end() ? nullptr : &*it;
    };
    auto text = [&](const Document& object, const char* key) -> const std::string* {
        const Document* value = member(object, key);
        return value && value->is_string() ? value->template get_ptr<const std::string*>() : nullptr;
    };
    bool allowed = false;
    for (const Document& rule : *rules) {
        if (const Document* os = member(rule, "os"); os && os->is_object()) {
            if (const std::string* name = text(*os, "name"); name && *name != RULE_OS_NAME && *name != "unknown") continue;
            if (const std::string* arch = text(*os, "arch"); arch && *arch == "x86") continue;
        }
        if (const Document* features = member(rule, "features"); features && features->is_object()) {
            bool all_false = true;
            for (const auto& [key, value] : features->items())
                if (!value.is_boolean() || value.template get<bool>()) all_false = false;
            if (!all_false) continue;
        }
        const std::string* action = text(rule, "action");
        allowed = action == nullptr || *action == "allow";
    }
    return allowed;
}

}  // namespace orvel::version
