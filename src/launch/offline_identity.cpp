/*
 * Derives an offline player's UUID from the name alone, then picks a default skin from that UUID's
 * bits, so equal names give equal ids and skins.
 */
#include "launch/offline_identity.h"

#include <array>

#include <fmt/format.h>

#include "platform/digest.h"
#include "platform/text.h"

namespace orvel::launch {

namespace {

// The order matters: skin_index % 9 selects the entry, so reordering changes players' skins.
constexpr std::array<const char*, 9> SKIN_NAMES = {"alex", "ari", "efe", "kai", "makena", "noor", "steve", "sunny", "zuri"};

}  // namespace

std::string offline_uuid(const std::string& name) {
    std::string bytes = digest::md5_raw("OfflinePlayer:" + name);
    // Sets the version nibble to 3 (name-based, MD5); the next line forces the variant bits to
    // binary 10.
    bytes[6] = static_cast<char>((static_cast<unsigned char>(bytes[6]) & 0x0F) | 0x30);
    bytes[8] = static_cast<char>((static_cast<unsigned char>(bytes[8]) & 0x3F) | 0x80);
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += fmt::format("{:02x}", static_cast<unsigned char>(bytes[i]));
    }
    return out;
}

Result<OfflineUuidInfo> offline_uuid_info(const std::string& username) {
    // offline_uuid hashes its argument untrimmed, so surrounding spaces must go first or the id
    // differs.
    std::string name(trim_space(username));
    if (name.empty()) return fail("玩家名不能为空");
    OfflineUuidInfo info;
    info.uuid = offline_uuid(name);
    std::string hex;
    for (char c : info.uuid)
        if (c != '-') hex += c;
    std::uint64_t high = std::stoull(hex.substr(0, 16), nullptr, 16);
    std::uint64_t low = std::stoull(hex.substr(16), nullptr, 16);
    std::uint64_t h = high ^ low;
    auto fold = static_cast<std::uint32_t>(h ^ (h >> 32));
    // 0 to 8 are slim, 9 to 17 not: 13 gives "makena" (13 % 9 = 4), not slim.
    info.skin_index = fold % 18;
    info.slim = info.skin_index < 9;
    info.skin_name = SKIN_NAMES[info.skin_index % 9];
    return info;
}

Json to_json(const OfflineUuidInfo& info) {
    Json out = Json::object();
    out["uuid"] = info.uuid;
    out["skinIndex"] = info.skin_index;
    out["skinName"] = info.skin_name;
    out["slim"] = info.slim;
    return out;
}

}  // namespace orvel::launch
