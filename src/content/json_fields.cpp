#include "content/json_fields.h"

namespace orvel::content {

const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::string text_field(const Json& object, const char* key) { return optional_text(object, key).value_or(""); }

std::optional<std::string> optional_text(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::vector<std::string> text_list(const Json& object, const char* key) {
    std::vector<std::string> out;
    const Json* list = array_field(object, key);
    if (list == nullptr) return out;
    for (const auto& entry : *list)
        if (entry.is_string()) out.push_back(entry.get<std::string>());
    return out;
}

std::optional<std::uint64_t> whole_number(const Json* value) {
    if (value == nullptr) return std::nullopt;
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value->get<std::int64_t>());
    return std::nullopt;
}

std::optional<std::uint64_t> whole_field(const Json& object, const char* key) { return whole_number(member(object, key)); }

bool is_integer(const Json* value, std::int64_t n) {
    if (value == nullptr) return false;
    if (value->is_number_unsigned()) return n >= 0 && value->get<std::uint64_t>() == static_cast<std::uint64_t>(n);
    return value->is_number_integer() && value->get<std::int64_t>() == n;
}

std::optional<std::string> curseforge_file_sha1(const Json& record) {
    const Json* hashes = array_field(record, "hashes");
    if (hashes == nullptr) return std::nullopt;
    for (const auto& hash : *hashes)
        if (is_integer(member(hash, "algo"), 1)) return optional_text(hash, "value");
    return std::nullopt;
}

const Json* array_field(const Json& object, const char* key) {
    const Json* value = member(object, key);
    return value != nullptr && value->is_array() ? value : nullptr;
}

}  // namespace orvel::content
