#include "content/json_fields.h"

namespace orvel::content {

std::optional<std::string> curseforge_file_sha1(const Json& record) {
    const Json* hashes = array_member(record, "hashes");
    if (hashes == nullptr) return std::nullopt;
    for (const auto& hash : *hashes)
        if (is_integer(member(hash, "algo"), 1)) return optional_text(hash, "value");
    return std::nullopt;
}

}  // namespace orvel::content
