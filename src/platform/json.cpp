#include "platform/json.h"

#include <algorithm>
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

Result<Json> parse_json_record(std::string_view text, DuplicateKeys checked) {
    ORVEL_TRY(doc, parse_json_strict(text, checked));
    if (!doc.is_object()) return fail("invalid type: expected a JSON object");
    return doc;
}

tl::unexpected<Error> missing_field(std::string_view key) { return fail("missing field `" + std::string(key) + "`"); }

tl::unexpected<Error> wrong_field_type(std::string_view key, std::string_view expected) {
    return fail("invalid type for `" + std::string(key) + "`: expected " + std::string(expected));
}

Result<std::string> record_text(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (v == nullptr) return missing_field(key);
    if (!v->is_string()) return wrong_field_type(key, "a string");
    return v->get<std::string>();
}

Result<std::optional<std::string>> record_optional_text(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (v == nullptr || v->is_null()) return std::optional<std::string>();
    if (!v->is_string()) return wrong_field_type(key, "a string");
    return std::optional<std::string>(v->get<std::string>());
}

Result<std::uint64_t> record_unsigned(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (v == nullptr) return missing_field(key);
    if (!v->is_number_unsigned()) return wrong_field_type(key, "an unsigned integer");
    return v->get<std::uint64_t>();
}

Result<const Json*> record_object(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (v == nullptr) return missing_field(key);
    if (!v->is_object()) return wrong_field_type(key, "an object");
    return v;
}

Result<const Json*> record_list(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (v == nullptr) return missing_field(key);
    if (!v->is_array()) return wrong_field_type(key, "a list");
    return v;
}

std::string dump_compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string dump_compact(const SortedJson& value) {
    return value.dump(-1, ' ', false, SortedJson::error_handler_t::replace);
}

namespace {

bool holds_nul(const Json& value) {
    if (value.is_string()) return value.get_ref<const std::string&>().find('\0') != std::string::npos;
    if (value.is_array()) return std::any_of(value.begin(), value.end(), [](const Json& item) { return holds_nul(item); });
    if (value.is_object())
        for (const auto& [key, item] : value.items())
            if (key.find('\0') != std::string::npos || holds_nul(item)) return true;
    return false;
}

}  // namespace

std::optional<std::string> member_holding_nul(const Json& object) {
    if (!object.is_object()) return std::nullopt;
    for (const auto& [key, value] : object.items())
        if (key.find('\0') != std::string::npos || holds_nul(value)) return key;
    return std::nullopt;
}

std::string dump_pretty(const Json& value) { return value.dump(2, ' ', false, Json::error_handler_t::replace); }

std::string dump_pretty(const SortedJson& value) {
    return value.dump(2, ' ', false, SortedJson::error_handler_t::replace);
}

template <JsonDocument J>
const J* member(const J& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

template <JsonDocument J>
const std::string* text_member(const J& object, const char* key, EmptyText empty) {
    const J* value = member(object, key);
    if (value == nullptr || !value->is_string()) return nullptr;
    const std::string* text = value->template get_ptr<const std::string*>();
    return empty == EmptyText::as_none && text->empty() ? nullptr : text;
}

template <JsonDocument J>
std::optional<std::string> optional_text(const J& object, const char* key, EmptyText empty) {
    const std::string* text = text_member(object, key, empty);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

template <JsonDocument J>
std::string text_or_empty(const J& object, const char* key) {
    const std::string* text = text_member(object, key);
    return text ? *text : std::string();
}

template <JsonDocument J>
const J* object_member(const J& object, const char* key) {
    const J* value = member(object, key);
    return value && value->is_object() ? value : nullptr;
}

template <JsonDocument J>
const J* array_member(const J& object, const char* key) {
    const J* value = member(object, key);
    return value && value->is_array() ? value : nullptr;
}

template <JsonDocument J>
std::vector<std::string> text_list(const J& object, const char* key) {
    std::vector<std::string> out;
    const J* list = array_member(object, key);
    if (list == nullptr) return out;
    for (const auto& entry : *list)
        if (entry.is_string()) out.push_back(entry.template get<std::string>());
    return out;
}

template <JsonDocument J>
std::optional<std::uint64_t> whole_number(const J* value) {
    if (value == nullptr) return std::nullopt;
    if (value->is_number_unsigned()) return value->template get<std::uint64_t>();
    if (value->is_number_integer() && value->template get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value->template get<std::int64_t>());
    return std::nullopt;
}

template <JsonDocument J>
std::optional<std::uint64_t> whole_member(const J& object, const char* key) {
    return whole_number(member(object, key));
}

template <JsonDocument J>
bool is_integer(const J* value, std::int64_t n) {
    if (value == nullptr) return false;
    if (value->is_number_unsigned())
        return n >= 0 && value->template get<std::uint64_t>() == static_cast<std::uint64_t>(n);
    return value->is_number_integer() && value->template get<std::int64_t>() == n;
}

// The accessors exist for exactly the two document types.
#define ORVEL_JSON_ACCESSORS(J)                                                                      \
    template const J* member(const J&, const char*);                                                 \
    template const std::string* text_member(const J&, const char*, EmptyText);                       \
    template std::optional<std::string> optional_text(const J&, const char*, EmptyText);             \
    template std::string text_or_empty(const J&, const char*);                                       \
    template const J* object_member(const J&, const char*);                                          \
    template const J* array_member(const J&, const char*);                                           \
    template std::vector<std::string> text_list(const J&, const char*);                              \
    template std::optional<std::uint64_t> whole_number(const J*);                                    \
    template std::optional<std::uint64_t> whole_member(const J&, const char*);                       \
    template bool is_integer(const J*, std::int64_t);
ORVEL_JSON_ACCESSORS(Json)
ORVEL_JSON_ACCESSORS(SortedJson)
#undef ORVEL_JSON_ACCESSORS

}  // namespace orvel
