/*
 * Turns JSON text into document trees, reads fields out of them and prints them back. Text runs
 * through the library's event reader into TreeBuilder, which limits nesting and decides what a
 * repeated key does; the parse functions differ in tree type, in their Repeats choice and, for
 * records, in a last check that the document is an object. Field lookups go through member: the
 * record_ functions turn a missing or mistyped field into an error, the other accessors into none.
 * Pointers handed out lead into the caller's document and live no longer than it does.
 */
#include "platform/json.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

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

// Whether a key met again is refused, and where.
enum class Repeats { keep_last, refuse_everywhere, refuse_at_top };

// The document tree built from the reader's events, as the library's own builder builds it, with two
// differences. Containers open at once are counted, and past JSON_DEPTH_LIMIT the read stops: the
// library reads any depth, but copying, printing or comparing a tree recurses once per level, so a
// document nested a hundred thousand deep would end the process. And an ordered object takes a new
// key in constant time: the library's ordered object looks every key up in a list of those before
// it, so an object of a million keys would take hours. A key met again keeps its first place and
// takes the last value, as the library keeps it.
template <class J>
class TreeBuilder {
public:
    using string_t = typename J::string_t;
    using binary_t = typename J::binary_t;

    // The root is held by reference and must outlive the builder. A read that stops halfway leaves
    // it partly filled, so read_tree returns it only on success.
    TreeBuilder(J& root, Repeats repeats) : root_(root), repeats_(repeats) {}

    // The library stops reading as soon as a handler returns false. The scalar handlers go through
    // put, which returns true, so only key, open and parse_error can end a read.
    bool null() { return put(J(nullptr)); }
    bool boolean(bool value) { return put(J(value)); }
    bool number_integer(typename J::number_integer_t value) { return put(J(value)); }
    bool number_unsigned(typename J::number_unsigned_t value) { return put(J(value)); }
    // The second argument is the number as it was written. It is dropped, so a later dump prints
    // the stored double and not the source's digits.
    bool number_float(typename J::number_float_t value, const string_t&) { return put(J(value)); }
    // The reader lends its buffer by mutable reference, so the text can be moved out instead of
    // copied.
    bool string(string_t& value) { return put(J(std::move(value))); }
    bool binary(binary_t& value) { return put(J::binary(std::move(value))); }
    bool start_object(std::size_t) { return open(J::value_t::object); }
    bool start_array(std::size_t) { return open(J::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    // A key stores no value itself: it finds or makes the member and leaves its address in slot_,
    // which the next place call fills. The reader sends keys only inside an object, so open_ is
    // not empty here and its top is that object.
    bool key(string_t& key) {
        Open& top = open_.back();
        auto& object = top.value->template get_ref<typename J::object_t&>();
        // open_ already counts the object this key belongs to, so a size of 1 means the document's
        // own object. In {"a":{"b":1,"b":2}} the second b arrives at size 2 and passes under
        // refuse_at_top.
        const bool refused = repeats_ == Repeats::refuse_everywhere || (repeats_ == Repeats::refuse_at_top && open_.size() == 1);
        if (auto found = top.find(object, key)) {
            if (refused) {
                error_ = "duplicate field `" + key + "`";
                return false;
            }
            slot_ = &*found;
            return true;
        }
        slot_ = &top.append(object, std::move(key));
        return true;
    }

    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& e) {
        // The reader reports a syntax error here and sax_parse then returns just false, so the
        // text has to be kept for read_tree.
        error_ = reader_message(e);
        return false;
    }

    const std::string& error() const { return error_; }

private:
    // One open container; an ordered object with many keys has an index of them.
    struct Open {
        // Points into the parent's storage. It stays valid because a parent gains no element while
        // this child is open; a later sibling may move the parent's list, but by then this entry
        // has been popped.
        J* value;
        // Key to position in an ordered object's list, empty while the object is small. It holds
        // positions and not addresses because a growing list moves its entries.
        std::unordered_map<std::string, std::size_t> index;

        J* find(typename J::object_t& object, const std::string& key) {
            if constexpr (std::is_same_v<J, Json>) {
                // An empty index means the list has at most 31 entries, so scanning it stays
                // cheap.
                if (index.empty()) {
                    for (auto& [name, value] : object)
                        if (name == key) return &value;
                    return nullptr;
                }
                auto it = index.find(key);
                // The cast reaches the underlying vector, whose [] takes a position; the ordered
                // object's own [] takes a key.
                return it == index.end() ? nullptr : &static_cast<typename Json::object_t::Container&>(object)[it->second].second;
            } else {
                auto it = object.find(key);
                return it == object.end() ? nullptr : &it->second;
            }
        }
        // The key must be new, which the find before it in key() establishes. The returned
        // reference holds until the next append to the same object.
        J& append(typename J::object_t& object, std::string key) {
            if constexpr (std::is_same_v<J, Json>) {
                // A few keys are looked up in the list itself; past that, in the index.
                constexpr std::size_t INDEXED_FROM = 32;
                auto& list = static_cast<typename Json::object_t::Container&>(object);
                // With 31 keys in the list, the 32nd append first indexes those 31, and the next
                // statement adds the new key at position 31.
                if (index.empty() && list.size() + 1 >= INDEXED_FROM)
                    for (std::size_t i = 0; i < list.size(); ++i) index.emplace(list[i].first, i);
                // This has to run before emplace_back: list.size() is still the new entry's
                // position, and the key is moved away there.
                if (!index.empty() || list.size() + 1 >= INDEXED_FROM) index.emplace(key, list.size());
                list.emplace_back(std::move(key), nullptr);
                return list.back().second;
            } else {
                return object.emplace(std::move(key), nullptr).first->second;
            }
        }
    };

    // Puts a value where the read stands: at the root when no container is open, at the end of an
    // open array, or in the slot the last key prepared. The address returned is the value's place
    // in the tree, which open needs for the level below.
    J* place(J value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        J* container = open_.back().value;
        if (container->is_array()) {
            auto& array = container->template get_ref<typename J::array_t&>();
            array.push_back(std::move(value));
            return &array.back();
        }
        *slot_ = std::move(value);
        return slot_;
    }
    bool put(J value) {
        place(std::move(value));
        return true;
    }
    bool open(typename J::value_t type) {
        // Checked before the container is made: with 512 open, the 513th is refused and the tree
        // gains nothing.
        if (open_.size() >= JSON_DEPTH_LIMIT) {
            error_ = fmt::format("JSON 嵌套超过 {} 层", JSON_DEPTH_LIMIT);
            return false;
        }
        // The order matters: place takes open_.back() as the parent, so the new container is
        // pushed only afterwards. It enters the tree empty and is filled in place, so closing it
        // is a mere pop.
        J* made = place(J(type));
        open_.push_back(Open{made, {}});
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    J& root_;
    Repeats repeats_;
    std::vector<Open> open_;
    J* slot_ = nullptr;  // where the value after a key goes
    std::string error_;
};

template <class J>
Result<J> read_tree(std::string_view text, Repeats repeats) {
    J root;
    TreeBuilder<J> builder(root, repeats);
    try {
        // A false result means that a handler refused and left its reason in the builder; "parse
        // error" stands in when that text is empty.
        if (!J::sax_parse(text.begin(), text.end(), &builder)) return fail(builder.error().empty() ? "parse error" : builder.error());
    } catch (const std::exception& e) {
        // An exception thrown during the read, running out of memory included, comes back as an
        // error too.
        return fail(reader_message(e));
    }
    return root;
}

}  // namespace

Result<Json> parse_json(std::string_view text) { return read_tree<Json>(text, Repeats::keep_last); }

Result<SortedJson> parse_sorted_json(std::string_view text) { return read_tree<SortedJson>(text, Repeats::keep_last); }

Result<Json> parse_json_strict(std::string_view text, DuplicateKeys checked) {
    return read_tree<Json>(text, checked == DuplicateKeys::every_object ? Repeats::refuse_everywhere : Repeats::refuse_at_top);
}

Result<Json> parse_json_record(std::string_view text, DuplicateKeys checked) {
    ORVEL_TRY(doc, parse_json_strict(text, checked));
    // The shape is checked after the parse, so "[1]" gets this message while broken text keeps the
    // parser's own.
    if (!doc.is_object()) return fail("invalid type: expected a JSON object");
    return doc;
}

tl::unexpected<Error> missing_field(std::string_view key) { return fail("missing field `" + std::string(key) + "`"); }

tl::unexpected<Error> wrong_field_type(std::string_view key, std::string_view expected) {
    return fail("invalid type for `" + std::string(key) + "`: expected " + std::string(expected));
}

// A null is present but is no string, so it gives the type error and not the missing-field one. If
// `object` is itself no object, each field counts as missing.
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
    // The parser stores 5 as unsigned, -5 as signed and 5.0 as a float, so only the first passes.
    // A value built in code from a signed int is refused as well, although whole_number takes it.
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

// The -1 keeps the output on one line, and false leaves non-ASCII characters unescaped. The
// replace handler writes U+FFFD for bytes that are not UTF-8, where the default handler would
// throw.
std::string dump_compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string dump_compact(const SortedJson& value) {
    return value.dump(-1, ' ', false, SortedJson::error_handler_t::replace);
}

namespace {

// Recurses once per level, so the depth limit of the parse functions also bounds the stack used
// here. Numbers, booleans and null hold no text and give false.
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

// A key whose value is null gives a pointer to that null value, not a null pointer. Adding a key
// to a Json may move its members and so end pointers taken earlier.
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
    // Reads as (as_none and empty) ? nullptr : text, so under as_none an empty text looks just
    // like a missing one.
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
    // ["a",1,"b"] gives a and b, so positions in the result need not match those in the array.
    for (const auto& entry : *list)
        if (entry.is_string()) out.push_back(entry.template get<std::string>());
    return out;
}

template <JsonDocument J>
std::optional<std::uint64_t> whole_number(const J* value) {
    if (value == nullptr) return std::nullopt;
    if (value->is_number_unsigned()) return value->template get<std::uint64_t>();
    // A parsed 5 has already returned above. This case is for signed values, such as one built in
    // code from an int; a negative one falls through to none.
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
    // Unsigned values are compared as unsigned: read as int64_t, 18446744073709551615 would become
    // -1 and match n = -1.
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
// The templates are defined in this source file and not in the header, so both types are
// instantiated here. An accessor left out of the macro would fail to link in other files.
ORVEL_JSON_ACCESSORS(Json)
ORVEL_JSON_ACCESSORS(SortedJson)
#undef ORVEL_JSON_ACCESSORS

}  // namespace orvel
