#include "platform/json.h"

#include <set>
#include <string>
#include <vector>

namespace orvel {

namespace {

// The parser's text without its "[json.exception.parse_error.101] " tag: the position and the reason
// are what a reader of the message needs.
std::string reader_message(const std::exception& e) {
    std::string text = e.what();
    if (!text.empty() && text.front() == '[') {
        auto close = text.find("] ");
        if (close != std::string::npos) text.erase(0, close + 2);
    }
    return text;
}

template <class J>
Result<J> parse_any(std::string_view text) {
    try {
        return J::parse(text.begin(), text.end());
    } catch (const std::exception& e) {
        return fail(reader_message(e));
    }
}

struct DuplicateKey {
    std::string key;
};

}  // namespace

Result<Json> parse_json(std::string_view text) { return parse_any<Json>(text); }

Result<SortedJson> parse_sorted_json(std::string_view text) { return parse_any<SortedJson>(text); }

Result<Json> parse_json_strict(std::string_view text, DuplicateKeys checked) {
    // One key set per open object; arrays open no set, so a key always belongs to the innermost object.
    std::vector<std::set<std::string>> open_objects;
    auto watch = [&open_objects, checked](int depth, Json::parse_event_t event, Json& parsed) -> bool {
        switch (event) {
            case Json::parse_event_t::object_start:
                open_objects.emplace_back();
                break;
            case Json::parse_event_t::object_end:
                if (!open_objects.empty()) open_objects.pop_back();
                break;
            case Json::parse_event_t::key: {
                const auto& key = parsed.get_ref<const std::string&>();
                // The document's own object holds its keys at depth 1.
                if (checked == DuplicateKeys::top_level && depth != 1) break;
                if (!open_objects.empty() && !open_objects.back().insert(key).second) throw DuplicateKey{key};
                break;
            }
            default:
                break;
        }
        return true;
    };
    try {
        return Json::parse(text.begin(), text.end(), watch);
    } catch (const DuplicateKey& d) {
        return fail("duplicate field `" + d.key + "`");
    } catch (const std::exception& e) {
        return fail(reader_message(e));
    }
}

std::string dump_compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string dump_compact(const SortedJson& value) {
    return value.dump(-1, ' ', false, SortedJson::error_handler_t::replace);
}

std::string dump_pretty(const Json& value) { return value.dump(2, ' ', false, Json::error_handler_t::replace); }

std::string dump_pretty(const SortedJson& value) {
    return value.dump(2, ' ', false, SortedJson::error_handler_t::replace);
}

const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const std::string* text_member(const Json& object, const char* key) {
    const Json* value = member(object, key);
    return value && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

const Json* object_member(const Json& object, const char* key) {
    const Json* value = member(object, key);
    return value && value->is_object() ? value : nullptr;
}

}  // namespace orvel
