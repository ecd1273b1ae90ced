#include "touchbar/model.h"

#include <algorithm>
#include <array>

namespace orvel::touchbar {

namespace {

constexpr std::array<ButtonDef, 8> BUTTONS{{
    {"com.orvel.touchbar.launch", "启动", "launch", true},
    {"com.orvel.touchbar.home", "主页", "home", false},
    {"com.orvel.touchbar.versions", "版本", "versions", false},
    {"com.orvel.touchbar.download", "下载", "download", false},
    {"com.orvel.touchbar.terracotta", "联机", "terracotta", false},
    {"com.orvel.touchbar.ai", "AI", "ai", false},
    {"com.orvel.touchbar.settings", "设置", "settings", false},
    {"com.orvel.touchbar.music", "音乐", "music", false},
}};

}  // namespace

std::span<const ButtonDef> buttons() { return BUTTONS; }

const ButtonDef* button_by_identifier(std::string_view identifier) {
    auto it = std::find_if(BUTTONS.begin(), BUTTONS.end(), [&](const ButtonDef& b) { return b.identifier == identifier; });
    return it == BUTTONS.end() ? nullptr : &*it;
}

const ButtonDef* button_by_tag(long tag) {
    if (tag < 0 || tag >= static_cast<long>(BUTTONS.size())) return nullptr;
    return &BUTTONS[static_cast<std::size_t>(tag)];
}

std::optional<long> tag_of_action(std::string_view action) {
    for (std::size_t i = 0; i < BUTTONS.size(); ++i)
        if (BUTTONS[i].action == action) return static_cast<long>(i);
    return std::nullopt;
}

std::vector<std::string> initial_items() {
    std::vector<std::string> items;
    auto add = [&](std::string_view id) { items.emplace_back(id); };
    // launch | home versions download | terracotta ai settings music | progress
    add(BUTTONS[0].identifier);
    add(FLEXIBLE_SPACE);
    for (std::size_t i = 1; i <= 3; ++i) add(BUTTONS[i].identifier);
    add(FLEXIBLE_SPACE);
    for (std::size_t i = 4; i < BUTTONS.size(); ++i) add(BUTTONS[i].identifier);
    add(FLEXIBLE_SPACE);
    add(PROGRESS_ID);
    return items;
}

std::vector<std::string> items_for_active(const std::vector<std::string>& active) {
    std::vector<std::string> items{std::string(BUTTONS[0].identifier), std::string(FLEXIBLE_SPACE)};
    for (std::size_t i = 1; i < BUTTONS.size(); ++i) {
        if (std::find(active.begin(), active.end(), BUTTONS[i].action) != active.end())
            items.emplace_back(BUTTONS[i].identifier);
    }
    items.emplace_back(FLEXIBLE_SPACE);
    items.emplace_back(PROGRESS_ID);
    return items;
}

}  // namespace orvel::touchbar
