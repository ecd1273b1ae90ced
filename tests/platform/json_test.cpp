/*
 * Feeds literal JSON texts to the readers and compares the trees, printed text and error messages
 * with exact expectations. A reader returns either a document or an error; the document then goes
 * to the printers or to the field accessors, which answer a missing or mistyped field with a null
 * pointer, an empty optional or an empty value. The record readers return an error naming the
 * field instead. One table of fields runs against both the ordered and the sorted document type,
 * so the two must agree.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/json.h"
#include "support/case_name.h"

namespace orvel {
namespace {

TEST(Json, StrictParseRejectsAKeyTwiceInOneObject) {
    // The second x of inner comes after an array holding an object with its own x. Seen keys must
    // be kept per open object: the nested x is no repeat, and once its object closes, the outer
    // set still holds the first x.
    auto doc = parse_json_strict(R"({"a": 1, "inner": {"x": 1, "y": [ {"x": 2} ], "x": 3}})");
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().message, "duplicate field `x`");
}

TEST(Json, StrictParseAllowsTheSameKeyInSiblingAndNestedObjects) {
    // The key id occurs five times, each in a different object. The object under after opens when
    // child and list are closed, so keys left over from them would show here as a false duplicate.
    auto doc = parse_json_strict(R"({"id": 1, "child": {"id": 2}, "list": [{"id": 3}, {"id": 4}], "after": {"id": 5}})");
    ASSERT_TRUE(doc) << doc.error().message;
    EXPECT_EQ((*doc)["list"][1]["id"], 4);
    EXPECT_EQ((*doc)["after"]["id"], 5);
}

TEST(Json, StrictParseOfTheTopLevelOnlyLetsNestedObjectsRepeatAKey) {
    auto doc = parse_json_strict(R"({"a": 1, "inner": {"x": 1, "list": [{"y": 1, "y": 2}], "x": 3}})",
                                 DuplicateKeys::top_level);
    ASSERT_TRUE(doc) << doc.error().message;
    EXPECT_EQ((*doc)["inner"]["x"], 3);  // the last value, as a plain parse keeps it
    EXPECT_EQ((*doc)["inner"]["list"][0]["y"], 2);
    // The top level is still checked: a comes back after b, although its two values differ in
    // type.
    auto twice = parse_json_strict(R"({"a": {"x": 1}, "b": 2, "a": 3})", DuplicateKeys::top_level);
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error().message, "duplicate field `a`");
}

TEST(Json, ParseErrorsCarryThePositionAndNeverThrow) {
    // In turn: a missing value, no input, an unclosed array, text after a complete value, and a
    // byte that is not valid UTF-8. Nothing here catches an exception, so one thrown by a reader
    // fails the test.
    for (const char* text : {"{\"a\": }", "", "[1, 2", "{\"a\": 1} trailing", "\xff"}) {
        auto doc = parse_json(text);
        ASSERT_FALSE(doc) << text;
        EXPECT_NE(doc.error().message.find("parse error"), std::string::npos) << doc.error().message;
        // The library begins its exception texts with this prefix, which must be gone from the
        // message.
        EXPECT_EQ(doc.error().message.find("[json.exception"), std::string::npos) << doc.error().message;
        auto sorted = parse_sorted_json(text);
        EXPECT_FALSE(sorted);
        EXPECT_FALSE(parse_json_strict(text));
    }
    EXPECT_NE(parse_json("{\n  \"a\": x\n}").error().message.find("line 2"), std::string::npos);
}

TEST(Json, OrderedParseKeepsFieldOrderAndSortedParseSortsIt) {
    auto ordered = parse_json(R"({"zeta": 1, "alpha": 2})");
    ASSERT_TRUE(ordered);
    EXPECT_EQ(dump_compact(*ordered), R"({"zeta":1,"alpha":2})");
    auto sorted = parse_sorted_json(R"({"zeta": 1, "alpha": 2})");
    ASSERT_TRUE(sorted);
    EXPECT_EQ(dump_pretty(*sorted), "{\n  \"alpha\": 2,\n  \"zeta\": 1\n}");
    EXPECT_EQ(dump_compact(*sorted), R"({"alpha":2,"zeta":1})");
}

TEST(Json, PrettyOutputUsesTwoSpacesKeepsNonAsciiAndHasNoTrailingNewline) {
    // The library makes a braced list an object only when each element is a pair starting with a
    // string, so the outer list becomes an object and {1, 2} an array.
    Json value = {{"name", "模组"}, {"list", {1, 2}}, {"empty", Json::object()}};
    EXPECT_EQ(dump_pretty(value), "{\n  \"name\": \"模组\",\n  \"list\": [\n    1,\n    2\n  ],\n  \"empty\": {}\n}");
}

TEST(Json, InvalidUtf8InStringsIsReplacedOnOutput) {
    // The literal is split because a hex escape takes in the hex digits that follow, and b is one
    // of them.
    Json value = {{"bad", std::string("a\xff" "b")}};
    // The bad byte becomes U+FFFD, the bytes EF BF BD, and its neighbours stay. The library's
    // default on such a string is to throw.
    EXPECT_EQ(dump_compact(value), "{\"bad\":\"a\xEF\xBF\xBD" "b\"}");
    EXPECT_NO_THROW(dump_pretty(value));
}

// Outside fields of every kind: each accessor answers a value only for the type it reads.
constexpr const char* FIELDS = R"({"text": "a", "empty": "", "count": 3, "zero": 0, "negative": -2, "fraction": 1.5,
    "whole_float": 1.0, "largest": 18446744073709551615, "quoted": "1", "null": null, "flag": true,
    "object": {"k": 1}, "array": ["x", 1, "", null, "y"]})";

// One row of expectations for a key. An empty optional means the accessor must find nothing; the
// flags default to false, so only the object and array rows set them.
struct FieldCase {
    const char* key;
    std::optional<std::string> text;      // text_member / optional_text with empty texts counting
    std::optional<std::string> nonempty;  // the same with EmptyText::as_none
    std::optional<std::uint64_t> whole;
    bool object = false;
    bool array = false;
};

class JsonFields : public ::testing::TestWithParam<FieldCase> {};

template <class J>
void expect_fields(const J& doc, const FieldCase& c) {
    const J* found = member(doc, c.key);
    // Indexing a const document with an absent key is undefined in the library, so contains comes
    // first. A field holding null is present: member returns its address, not a null pointer.
    if (doc.contains(c.key))
        EXPECT_EQ(found, &doc[c.key]);  // a pointer into the document, never into a converted copy
    else
        EXPECT_EQ(found, nullptr);
    const std::string* text = text_member(doc, c.key);
    EXPECT_EQ(text ? std::optional<std::string>(*text) : std::nullopt, c.text);
    const std::string* nonempty = text_member(doc, c.key, EmptyText::as_none);
    EXPECT_EQ(nonempty ? std::optional<std::string>(*nonempty) : std::nullopt, c.nonempty);
    EXPECT_EQ(optional_text(doc, c.key), c.text);
    EXPECT_EQ(optional_text(doc, c.key, EmptyText::as_none), c.nonempty);
    EXPECT_EQ(text_or_empty(doc, c.key), c.text.value_or(""));
    EXPECT_EQ(whole_member(doc, c.key), c.whole);
    EXPECT_EQ(object_member(doc, c.key) != nullptr, c.object);
    EXPECT_EQ(array_member(doc, c.key) != nullptr, c.array);
}

TEST_P(JsonFields, ReadOnlyTheirOwnType) {
    auto ordered = parse_json(FIELDS);
    auto sorted = parse_sorted_json(FIELDS);
    ASSERT_TRUE(ordered && sorted);
    {
        SCOPED_TRACE("ordered");
        expect_fields(*ordered, GetParam());
    }
    {
        SCOPED_TRACE("sorted");
        expect_fields(*sorted, GetParam());
    }
}

// How a value is written decides its kind. 3 and 18446744073709551615, which is UINT64_MAX, are
// whole numbers; 1.0 is stored as a float and -2 is below the unsigned range, so neither is. The
// quoted "1" answers as a text only. A null gives nothing from the typed accessors, just like
// absent, a key that FIELDS does not have.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonFields,
    ::testing::Values(FieldCase{"text", "a", "a", std::nullopt},
                      FieldCase{"empty", "", std::nullopt, std::nullopt},
                      FieldCase{"count", std::nullopt, std::nullopt, 3},
                      FieldCase{"zero", std::nullopt, std::nullopt, 0},
                      FieldCase{"negative", std::nullopt, std::nullopt, std::nullopt},
                      FieldCase{"fraction", std::nullopt, std::nullopt, std::nullopt},
                      FieldCase{"whole_float", std::nullopt, std::nullopt, std::nullopt},
                      FieldCase{"largest", std::nullopt, std::nullopt, UINT64_MAX},
                      FieldCase{"quoted", "1", "1", std::nullopt},
                      FieldCase{"null", std::nullopt, std::nullopt, std::nullopt},
                      FieldCase{"flag", std::nullopt, std::nullopt, std::nullopt},
                      FieldCase{"object", std::nullopt, std::nullopt, std::nullopt, true, false},
                      FieldCase{"array", std::nullopt, std::nullopt, std::nullopt, false, true},
                      FieldCase{"absent", std::nullopt, std::nullopt, std::nullopt}),
    [](const auto& i) { return testing::sanitize(i.param.key); });

TEST(JsonFields, AHolderThatIsNoObjectHasNoFields) {
    for (const char* text : {R"(["text", "a"])", R"("text")", "null", "7"}) {
        // None of these is an object, though the first two contain the very text asked for.
        // Indexing such a const value by key makes the library throw, so the accessors must check
        // the holder's type first.
        auto doc = parse_json(text);
        ASSERT_TRUE(doc) << text;
        EXPECT_EQ(member(*doc, "text"), nullptr) << text;
        EXPECT_EQ(text_member(*doc, "text"), nullptr) << text;
        EXPECT_EQ(text_or_empty(*doc, "text"), "") << text;
        EXPECT_TRUE(text_list(*doc, "text").empty()) << text;
        EXPECT_EQ(whole_member(*doc, "text"), std::nullopt) << text;
    }
}

TEST(JsonFields, ATextListKeepsOnlyItsTextsInOrder) {
    auto doc = parse_sorted_json(FIELDS);
    ASSERT_TRUE(doc);
    // The number and the null are dropped without an error, while the empty text counts as a text
    // and stays.
    EXPECT_EQ(text_list(*doc, "array"), (std::vector<std::string>{"x", "", "y"}));
    EXPECT_TRUE(text_list(*doc, "text").empty());
    EXPECT_TRUE(text_list(*doc, "absent").empty());
}

TEST(JsonFields, AnIntegerMatchesOnlyWhenWrittenAsOne) {
    struct Case {
        const char* value;
        std::int64_t n;
        bool matches;
    };
    for (const Case& c : {Case{"1", 1, true}, Case{"-1", -1, true}, Case{"0", 0, true}, Case{"1.0", 1, false},
                          Case{"\"1\"", 1, false}, Case{"2", 1, false},
                          // The largest unsigned value is not -1, though its bits are.
                          Case{"18446744073709551615", -1, false}}) {
        auto value = parse_json(c.value);
        ASSERT_TRUE(value) << c.value;
        EXPECT_EQ(is_integer(&*value, c.n), c.matches) << c.value << " as " << c.n;
    }
    // No value is no match, so the null pointer of a failed lookup can be passed in directly.
    EXPECT_FALSE(is_integer(static_cast<const Json*>(nullptr), 1));
}

// Records read to the letter: each reader's failure names the field and what it expected.
TEST(RecordFields, NameTheFieldAndWhatWasExpected) {
    auto record = parse_json_record(R"({"s": "x", "n": 3, "neg": -1, "o": {}, "l": [], "z": null})");
    ASSERT_TRUE(record) << record.error().message;
    const Json& r = *record;
    EXPECT_EQ(*record_text(r, "s"), "x");
    EXPECT_EQ(record_text(r, "n").error().message, "invalid type for `n`: expected a string");
    EXPECT_EQ(record_text(r, "gone").error().message, "missing field `gone`");
    // Two layers: the outer result says that reading succeeded, the inner optional that there is
    // no text. Null and missing both end here, but a field of the wrong type is an error.
    EXPECT_EQ(*record_optional_text(r, "z"), std::nullopt);
    EXPECT_EQ(*record_optional_text(r, "gone"), std::nullopt);
    EXPECT_EQ(record_optional_text(r, "n").error().message, "invalid type for `n`: expected a string");
    EXPECT_EQ(*record_unsigned(r, "n"), 3u);
    EXPECT_EQ(record_unsigned(r, "neg").error().message, "invalid type for `neg`: expected an unsigned integer");
    EXPECT_TRUE(record_object(r, "o"));
    EXPECT_EQ(record_object(r, "l").error().message, "invalid type for `l`: expected an object");
    EXPECT_TRUE(record_list(r, "l"));
    EXPECT_EQ(record_list(r, "o").error().message, "invalid type for `o`: expected a list");
    EXPECT_EQ(parse_json_record("[]").error().message, "invalid type: expected a JSON object");
    EXPECT_EQ(parse_json_record(R"({"a": 1, "a": 2})").error().message, "duplicate field `a`");
}

// A document nested far past any real one is refused by every reader, never read into a tree whose
// copy or print would overflow the stack; one at the limit is read.
TEST(Json, NestingPastTheLimitIsRefusedByEveryReader) {
    auto nested = [](std::size_t depth, char open, char close) {
        return std::string(depth, open) + std::string(depth, close);
    };
    const std::string refusal = "JSON 嵌套超过 " + std::to_string(JSON_DEPTH_LIMIT) + " 层";
    // The second text is one level too deep. The third has only as many brackets as the limit, but
    // the object around them counts as a level too, which again makes the limit plus one.
    for (const std::string& text : {nested(100000, '[', ']'), nested(JSON_DEPTH_LIMIT + 1, '[', ']'),
                                    "{\"a\":" + std::string(JSON_DEPTH_LIMIT, '[') + std::string(JSON_DEPTH_LIMIT, ']') + "}"}) {
        EXPECT_EQ(parse_json(text).error().message, refusal);
        EXPECT_EQ(parse_sorted_json(text).error().message, refusal);
        EXPECT_EQ(parse_json_strict(text).error().message, refusal);
        EXPECT_EQ(parse_json_record("{\"x\":" + text + "}").error().message, refusal);
    }
    auto deepest = parse_json(nested(JSON_DEPTH_LIMIT, '[', ']'));
    ASSERT_TRUE(deepest) << deepest.error().message;
    EXPECT_EQ(dump_compact(*deepest), nested(JSON_DEPTH_LIMIT, '[', ']'));
}

// The trees read here are the library's own: every kind of value, the order of keys, the last of a
// key given twice in its first place, in small objects and in ones past where keys are indexed.
TEST(Json, ReadsTheSameTreeAsTheLibrary) {
    std::string wide = "{";
    // Writes k99 down to k0 with the values 0 to 99, so k5 first holds 94. The next line repeats
    // k5 and k99: they take the new values but keep their places, 95th and first.
    for (int i = 0; i < 100; ++i) wide += "\"k" + std::to_string(99 - i) + "\":" + std::to_string(i) + ",";
    wide += "\"k5\":\"again\",\"k99\":[1,{\"k99\":2,\"k99\":3}]}";
    // In m the key b is repeated, so the result is b 3, then a 2. The last text starts with a
    // UTF-8 byte order mark, which the library skips.
    for (const std::string& text : {std::string(R"({"z":null,"a":[true,false,-3,18446744073709551615,1.5e3,"文本"],"m":{"b":1,"a":2,"b":3}})"),
                                    wide, std::string("\"top\""), std::string("[]"), std::string("\xEF\xBB\xBF{\"bom\":1}")}) {
        auto ours = parse_json(text);
        ASSERT_TRUE(ours) << ours.error().message;
        EXPECT_EQ(dump_compact(*ours), dump_compact(Json::parse(text))) << text;
        auto sorted = parse_sorted_json(text);
        ASSERT_TRUE(sorted) << sorted.error().message;
        EXPECT_EQ(*sorted, SortedJson::parse(text)) << text;
    }
    // The second k5 is met before the second k99, so it is the one reported.
    auto repeated = parse_json_strict(wide, DuplicateKeys::top_level);
    EXPECT_EQ(repeated.error().message, "duplicate field `k5`");
}

// An object of many keys is read in the time of its size: the ordered object's own insertion
// looks each key up among all before it, over half a minute for this one.
TEST(Json, TwoHundredThousandKeysReadInLinearTime) {
    std::string text = "{\"data\":{";
    for (int i = 0; i < 200000; ++i) text += (i ? ",\"" : "\"") + std::to_string(i) + "\":{\"client\":\"'x'\"}";
    text += "}}";
    auto doc = parse_json(text);
    ASSERT_TRUE(doc) << doc.error().message;
    EXPECT_EQ((*doc)["data"].size(), 200000u);
    EXPECT_EQ((*doc)["data"].begin().key(), "0");
    EXPECT_EQ((*doc)["data"]["199999"]["client"], "'x'");
    // Cuts the two closing braces, adds a second 17 inside data and closes again, so the repeat
    // lies below the top level among 200000 keys.
    auto strict = parse_json_strict(text.substr(0, text.size() - 2) + ",\"17\":1}}");
    EXPECT_EQ(strict.error().message, "duplicate field `17`");
}

}  // namespace
}  // namespace orvel
