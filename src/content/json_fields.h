#pragma once
// Reading the fields of outside answers, whose keys may be missing or of another type: a text that is
// not there is empty, a list keeps only its text entries, a count is a non-negative integer or none.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.h"

namespace orvel::content {

// The member `key` of `object` when `object` is an object holding it; else null.
const Json* member(const Json& object, const char* key);
// The text at `key`, or empty when missing, null or not a text.
std::string text_field(const Json& object, const char* key);
// The text at `key` when it is one.
std::optional<std::string> optional_text(const Json& object, const char* key);
// The text entries of the array at `key`, in order; empty when it is no array.
std::vector<std::string> text_list(const Json& object, const char* key);
// A non-negative integer (not one written with a fraction part or an exponent).
std::optional<std::uint64_t> whole_number(const Json* value);
std::optional<std::uint64_t> whole_field(const Json& object, const char* key);
// Whether `value` is the integer `n` written as an integer (not 1.0 or "1").
bool is_integer(const Json* value, std::int64_t n);
// The SHA-1 of a CurseForge file record: the value of the first hash whose `algo` is 1 decides.
std::optional<std::string> curseforge_file_sha1(const Json& record);
// The array at `key`, or null when it is none.
const Json* array_field(const Json& object, const char* key);

}  // namespace orvel::content
