#include <gtest/gtest.h>

#include "platform/json.h"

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

}  // namespace
}  // namespace orvel
