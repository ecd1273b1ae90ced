#pragma once
// JSON helpers: records keep their field order (ordered_json); documents rewritten "in key order"
// use SortedJson. Outside text never throws: parsing and dumping report instead.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/result.h"

namespace orvel {

using Json = nlohmann::ordered_json;
using SortedJson = nlohmann::json;

// How many arrays and objects a document read here may hold one inside another. Real documents stay
// under twenty; past this a read is refused with "JSON 嵌套超过 {} 层", so that no tree ever read is
// deep enough to overflow the stack of the code that copies, prints or compares it.
inline constexpr std::size_t JSON_DEPTH_LIMIT = 512;

// Parses one JSON document in time linear in its size, whatever its objects' key counts; the error
// is the parser's own text, or the depth refusal above.
Result<Json> parse_json(std::string_view text);
Result<SortedJson> parse_sorted_json(std::string_view text);

// Which objects parse_json_strict checks for a key given twice.
enum class DuplicateKeys {
    every_object,  // any object at any depth
    top_level,     // only the document's own object (a record's fields); nested objects keep the last value
};

// Like parse_json, but an object that holds one key twice fails with "duplicate field `KEY`".
Result<Json> parse_json_strict(std::string_view text, DuplicateKeys checked = DuplicateKeys::every_object);

// Records read to the letter (a service's answer whose fields are its contract, a plan the launcher
// wrote itself): the document must be an object, else "invalid type: expected a JSON object"; a field
// that is missing fails with "missing field `KEY`", one of another type with
// "invalid type for `KEY`: expected WHAT".
Result<Json> parse_json_record(std::string_view text, DuplicateKeys checked = DuplicateKeys::every_object);
tl::unexpected<Error> missing_field(std::string_view key);
tl::unexpected<Error> wrong_field_type(std::string_view key, std::string_view expected);
// A text ("a string"); the optional one reads absent and null as none.
Result<std::string> record_text(const Json& object, const char* key);
Result<std::optional<std::string>> record_optional_text(const Json& object, const char* key);
// A whole number from 0 up written as an integer ("an unsigned integer").
Result<std::uint64_t> record_unsigned(const Json& object, const char* key);
// An object ("an object") and a list ("a list").
Result<const Json*> record_object(const Json& object, const char* key);
Result<const Json*> record_list(const Json& object, const char* key);

// Fields of outside JSON (service answers, version documents, model arguments), whose shape is never
// assumed: a field that is missing or of another type reads as none. They read records (Json) and
// key-ordered documents (SortedJson) alike, and never convert one into the other.
template <class J>
concept JsonDocument = std::same_as<J, Json> || std::same_as<J, SortedJson>;

// Whether an empty text is a text, or reads as none (a download address, a message fragment).
enum class EmptyText { counts, as_none };

// `object`.`key`, or null when `object` is no object or lacks the key.
template <JsonDocument J>
const J* member(const J& object, const char* key);
// `object`.`key` when it is a text; else null.
template <JsonDocument J>
const std::string* text_member(const J& object, const char* key, EmptyText empty = EmptyText::counts);
// The same text as a copy, for records that keep it.
template <JsonDocument J>
std::optional<std::string> optional_text(const J& object, const char* key, EmptyText empty = EmptyText::counts);
// The text at `key`, or the empty text when it is none.
template <JsonDocument J>
std::string text_or_empty(const J& object, const char* key);
// `object`.`key` when it is an object; else null.
template <JsonDocument J>
const J* object_member(const J& object, const char* key);
// `object`.`key` when it is an array; else null.
template <JsonDocument J>
const J* array_member(const J& object, const char* key);
// The text entries of the array at `key`, in order, others skipped; empty when it is no array.
template <JsonDocument J>
std::vector<std::string> text_list(const J& object, const char* key);
// A whole number from 0 up (a count, a size), written as an integer: not negative, not 1.0 or "1".
template <JsonDocument J>
std::optional<std::uint64_t> whole_number(const J* value);
template <JsonDocument J>
std::optional<std::uint64_t> whole_member(const J& object, const char* key);
// Whether `value` is the integer `n` written as an integer (not 1.0 or "1").
template <JsonDocument J>
bool is_integer(const J* value, std::int64_t n);

// The first member of an object whose key, or any text inside whose value (at any depth), holds a
// NUL: a C string ends there, so a path "evil.sh\0x" would become "evil.sh". None for a clean object
// or for no object at all.
std::optional<std::string> member_holding_nul(const Json& object);

// Compact text; invalid UTF-8 in strings is replaced, never thrown.
std::string dump_compact(const Json& value);
std::string dump_compact(const SortedJson& value);
// Pretty text with two-space indentation, no trailing newline.
std::string dump_pretty(const Json& value);
std::string dump_pretty(const SortedJson& value);

// The value when there is one, else null: how an answer to the page writes an optional field.
template <class T>
Json json_or_null(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

}  // namespace orvel
