#include "version/log4j_logging.h"

#include <string_view>

#include "platform/json.h"
#include "version/library_version.h"

namespace orvel::version {

namespace {

// The first log4j release whose lookups the property switches off.
const std::vector<std::uint32_t> PROPERTY_WORKS_FROM = {2, 10};

}  // namespace

template <class J>
std::optional<std::vector<std::uint32_t>> log4j_core_version(const J& document) {
    return library_version(document, "org.apache.logging.log4j", "log4j-core");
}

template <class J>
bool lookups_need_configuration(const J& document) {
    auto version = log4j_core_version(document);
    return version && *version < PROPERTY_WORKS_FROM;
}

template <class J>
const J* client_logging(const J& document) {
    const J* logging = object_member(document, "logging");
    const J* client = logging ? object_member(*logging, "client") : nullptr;
    if (client == nullptr || text_member(*client, "argument") == nullptr) return nullptr;
    const J* file = object_member(*client, "file");
    return file && text_member(*file, "id") ? client : nullptr;
}

template <class J>
void keep_game_logging(J& merged, const J& parent, const J& child) {
    if (client_logging(child) != nullptr || client_logging(parent) == nullptr) return;
    if (!lookups_need_configuration(merged)) return;
    merged["logging"] = parent["logging"];
}

template std::optional<std::vector<std::uint32_t>> log4j_core_version<Json>(const Json&);
template std::optional<std::vector<std::uint32_t>> log4j_core_version<SortedJson>(const SortedJson&);
template bool lookups_need_configuration<Json>(const Json&);
template bool lookups_need_configuration<SortedJson>(const SortedJson&);
template const Json* client_logging<Json>(const Json&);
template const SortedJson* client_logging<SortedJson>(const SortedJson&);
template void keep_game_logging<Json>(Json&, const Json&, const Json&);
template void keep_game_logging<SortedJson>(SortedJson&, const SortedJson&, const SortedJson&);

}  // namespace orvel::version
