#pragma once
// Reading fields of outside JSON (service answers, model arguments) without assuming their shape, on
// top of the platform's `member` and `text_member`.
#include <string>

#include "platform/json.h"

namespace orvel::assistant {

// `object`.`key` when it is a text that is not empty.
inline const std::string* nonempty_text(const Json& object, const char* key) {
    const std::string* text = text_member(object, key);
    return text && !text->empty() ? text : nullptr;
}

// `object`.`key` as a text, the empty text when it is none.
inline std::string text_or_empty(const Json& object, const char* key) {
    const std::string* text = text_member(object, key);
    return text ? *text : std::string();
}

}  // namespace orvel::assistant
