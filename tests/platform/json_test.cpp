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
    auto doc = parse_json_strict(R"({"a": 1, "inner": {"x": 1, "y": [ {"x": 2} ], "x": 3}})");
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().message, "duplicate field `x`");
}

TEST(Json, StrictParseAllowsTheSameKeyInSiblingAndNestedObjects) {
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
    auto twice = parse_json_strict(R"({"a": {"x": 1}, "b": 2, "a": 3})", DuplicateKeys::top_level);
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error().message, "duplicate field `a`");
}

TEST(Json, ParseErrorsCarryThePositionAndNeverThrow) {
    for (const char* text : {"{\"a\": }", "", "[1, 2", "{\"a\": 1} trailing", "\xff"}) {
        auto doc = parse_json(text);
        ASSERT_FALSE(doc) << text;
        EXPECT_NE(doc.error().message.find("parse error"), std::string::npos) << doc.error().message;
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
    Json value = {{"name", "模组"}, {"list", {1, 2}}, {"empty", Json::object()}};
    EXPECT_EQ(dump_pretty(value), "{\n  \"name\": \"模组\",\n  \"list\": [\n    1,\n    2\n  ],\n  \"empty\": {}\n}");
}

TEST(Json, InvalidUtf8InStringsIsReplacedOnOutput) {
    Json value = {{"bad", std::string("a\xff" "b")}};
    EXPECT_EQ(dump_compact(value), "{\"bad\":\"a\xEF\xBF\xBD" "b\"}");
    EXPECT_NO_THROW(dump_pretty(value));
}

// Outside fields of every kind: each accessor answers a value only for the type it reads.
constexpr const char* FIELDS = R"({"text": "a", "empty": "", "count": 3, "zero": 0, "negative": -2, "fraction": 1.5,
    "whole_float": 1.0, "largest": 18446744073709551615, "quoted": "1", "null": null, "flag": true,
    "object": {"k": 1}, "array": ["x", 1, "", null, "y"]})";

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

}  // namespace
}  // namespace orvel
