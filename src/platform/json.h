#pragma once
// JSON helpers: records keep their field order (ordered_json); documents rewritten "in key order"
// use SortedJson. Outside text never throws: parsing and dumping report instead.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/result.h"

namespace orvel {

using Json = nlohmann::ordered_json;
using SortedJson = nlohmann::json;

// Parses one JSON document; the error is the parser's own text.
Result<Json> parse_json(std::string_view text);
Result<SortedJson> parse_sorted_json(std::string_view text);

// Which objects parse_json_strict checks for a key given twice.
enum class DuplicateKeys {
    every_object,  // any object at any depth
    top_level,     // only the document's own object (a record's fields); nested objects keep the last value
};

// Like parse_json, but an object that holds one key twice fails with "duplicate field `KEY`".
Result<Json> parse_json_strict(std::string_view text, DuplicateKeys checked = DuplicateKeys::every_object);

// Fields of outside JSON (service answers, version documents, model arguments), whose shape is never
// assumed. `object`.`key`, or null when `object` is no object or lacks the key.
const Json* member(const Json& object, const char* key);
// `object`.`key` when it is a text; else null.
const std::string* text_member(const Json& object, const char* key);
// `object`.`key` when it is an object; else null.
const Json* object_member(const Json& object, const char* key);

// Compact text; invalid UTF-8 in strings is replaced, never thrown.
std::string dump_compact(const Json& value);
std::string dump_compact(const SortedJson& value);
// Pretty text with two-space indentation, no trailing newline.
std::string dump_pretty(const Json& value);
std::string dump_pretty(const SortedJson& value);

}  // namespace orvel
