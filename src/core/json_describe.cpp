#include "core/json_describe.h"

#include <limits>

#include <fmt/format.h>

namespace orvel {

std::string describe_json(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return fmt::format("布尔值 {}", value.get<bool>());
        case Json::value_t::number_integer:
            return fmt::format("整数 {}", value.get<std::int64_t>());
        case Json::value_t::number_unsigned:
            return fmt::format("整数 {}", value.get<std::uint64_t>());
        case Json::value_t::number_float:
            return fmt::format("小数 {}", dump_compact(value));
        case Json::value_t::string: {
            auto text = dump_compact(value);
            // A long text is shown by its start; the message only needs to say what arrived.
            if (text.size() > 60) {
                std::size_t cut = 57;
                while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) --cut;
                text = text.substr(0, cut) + "...";
            }
            return "文本 " + text;
        }
        case Json::value_t::array:
            return "数组";
        case Json::value_t::object:
            return "对象";
        default:
            return "无法识别的值";
    }
}

std::optional<std::uint32_t> as_whole_u32(const Json& value) {
    constexpr auto MAX = std::numeric_limits<std::uint32_t>::max();
    if (value.is_number_unsigned()) {
        auto n = value.get<std::uint64_t>();
        if (n <= MAX) return static_cast<std::uint32_t>(n);
    } else if (value.is_number_integer()) {
        auto n = value.get<std::int64_t>();
        if (n >= 0 && static_cast<std::uint64_t>(n) <= MAX) return static_cast<std::uint32_t>(n);
    }
    return std::nullopt;
}

}  // namespace orvel
