#pragma once
// The Touch Bar's items: the launch button, one button per page and the progress bar, and which of
// them the bar lists. Plain data and functions; the presenter applies them.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvel::touchbar {

struct ButtonDef {
    std::string_view identifier;
    std::string_view title;
    std::string_view action;  // the payload of `touchbar-action` when pressed
    bool primary;             // tinted green
};

inline constexpr std::string_view PROGRESS_ID = "com.orvel.touchbar.progress";
inline constexpr std::string_view FLEXIBLE_SPACE = "NSTouchBarItemIdentifierFlexibleSpace";

// The eight buttons in bar order; a button's index is its tag.
std::span<const ButtonDef> buttons();

// The button of an identifier, or of a tag; none when it names no button.
const ButtonDef* button_by_identifier(std::string_view identifier);
const ButtonDef* button_by_tag(long tag);
// The tag of the button with this action; none when no button has it.
std::optional<long> tag_of_action(std::string_view action);

// The twelve identifiers the bar lists when it is built.
std::vector<std::string> initial_items();

// The identifiers after the page has chosen its page buttons: launch, a space, each page button whose
// action is in `active` (in bar order, whatever the order sent; duplicates, "launch" and unknown texts
// add nothing), a space, the progress bar.
std::vector<std::string> items_for_active(const std::vector<std::string>& active);

}  // namespace orvel::touchbar
