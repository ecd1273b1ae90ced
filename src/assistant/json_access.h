#pragma once
// Reading fields of outside JSON (service answers, model arguments) without assuming their shape.
#include <string>

#include "platform/json.h"

namespace orvel::assistant {

// `object`.`key`, or null when `object` is no object or lacks the key.
inline const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// `object`.`key` when it is a text.
inline const std::string* text_member(const Json& object, const char* key) {
    const Json* value = member(object, key);
    return value && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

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
