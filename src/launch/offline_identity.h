#pragma once
// The identity of a player without a Microsoft sign-in: a player id derived from the name, the same
// on every machine, and one of the eighteen default faces.
#include <cstdint>
#include <string>

#include "platform/json.h"
#include "platform/result.h"

namespace orvel::launch {

// Name-based version 3 UUID (MD5, no namespace) of "OfflinePlayer:" + name, lower-case 8-4-4-4-12.
// The name is used as given (not trimmed).
std::string offline_uuid(const std::string& name);

struct OfflineUuidInfo {
    std::string uuid;
    std::uint32_t skin_index = 0;  // 0-8 slim, 9-17 the same skins wide
    std::string skin_name;
    bool slim = false;
};

// The identity of the trimmed name; "玩家名不能为空" for a blank one.
Result<OfflineUuidInfo> offline_uuid_info(const std::string& username);

// {uuid, skinIndex, skinName, slim}, in this order.
Json to_json(const OfflineUuidInfo& info);

}  // namespace orvel::launch
