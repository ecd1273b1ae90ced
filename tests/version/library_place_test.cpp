// Where a library entry's file goes below `libraries`: the one reading both the installation and the
// launch use, on both JSON types the documents are read into.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/json.h"
#include "support/case_name.h"
#include "version/library_place.h"

namespace orvel::version {
namespace {

using Kind = LibraryPlace::Kind;

// Parses library entries and checks where each file lands, as a kind plus a path. Each row's JSON
// text is read into both document types, which must agree, and then goes through
// library_relative_path, which narrows the same reading to an optional path.
struct PlaceCase {
    const char* name;
    const char* library;
    Kind kind;
    std::string path;  // the place below libraries, or the text as written for one outside
};

class LibraryPlaces : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(LibraryPlaces, ReadOneWayOnBothDocumentTypes) {
    const auto& c = GetParam();
    const LibraryPlace ordered = library_place_of(Json::parse(c.library));
    const LibraryPlace sorted = library_place_of(SortedJson::parse(c.library));
    EXPECT_EQ(ordered.kind, c.kind);
    EXPECT_EQ(ordered.path, c.path);
    EXPECT_EQ(sorted.kind, ordered.kind);
    EXPECT_EQ(sorted.path, ordered.path);
    // Only a place inside yields a relative path. For one outside, `path` still holds text, so a
    // caller must look at the kind before using it.
    const std::optional<std::string> relative = c.kind == Kind::inside ? std::optional(c.path) : std::nullopt;
    EXPECT_EQ(library_relative_path(Json::parse(c.library)), relative);
    EXPECT_EQ(library_relative_path(SortedJson::parse(c.library)), relative);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryPlaces,
    ::testing::Values(
        PlaceCase{"artifact path", R"({"name": "x:y:1", "downloads": {"artifact": {"path": "a/b/c.jar"}}})",
                  Kind::inside, "a/b/c.jar"},
        PlaceCase{"artifact path wins over the name",
                  R"({"name": "com.example:lib:1.0", "downloads": {"artifact": {"path": "elsewhere/lib.jar"}}})",
                  Kind::inside, "elsewhere/lib.jar"},
        PlaceCase{"name only", R"({"name": "com.example:lib:1.0"})", Kind::inside, "com/example/lib/1.0/lib-1.0.jar"},
        PlaceCase{"extension", R"({"name": "de.oceanlabs.mcp:mcp_config:1.20.1@zip"})", Kind::inside,
                  "de/oceanlabs/mcp/mcp_config/1.20.1/mcp_config-1.20.1.zip"},
        PlaceCase{"classifier", R"({"name": "org.lwjgl:lwjgl:3.3.1:natives-linux"})", Kind::inside,
                  "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar"},
        PlaceCase{"classifier and extension", R"({"name": "net.neoforged:neoform:1.21.1:mappings@tsrg.lzma"})",
                  Kind::inside, "net/neoforged/neoform/1.21.1/neoform-1.21.1-mappings.tsrg.lzma"},
        PlaceCase{"five pieces", R"({"name": "com.example:lib:1.0:a:b"})", Kind::inside, "com/example/lib/1.0/lib-1.0.jar"},
        PlaceCase{"backslash separates", R"({"downloads": {"artifact": {"path": "net\\minecraft\\client.jar"}}})",
                  Kind::inside, "net/minecraft/client.jar"},
        PlaceCase{"absolute path", R"({"downloads": {"artifact": {"path": "/etc/passwd"}}})", Kind::outside, "/etc/passwd"},
        PlaceCase{"climbing path", R"({"downloads": {"artifact": {"path": "a/../../../b.jar"}}})", Kind::outside,
                  "a/../../../b.jar"},
        PlaceCase{"climbing backslashes", R"({"downloads": {"artifact": {"path": "..\\..\\b.jar"}}})", Kind::outside,
                  "..\\..\\b.jar"},
        PlaceCase{"climbing name", R"({"name": "..:..:.."})", Kind::outside, "///../../..-...jar"},
        PlaceCase{"two pieces", R"({"name": "com.example:lib"})", Kind::none, ""},
        PlaceCase{"artifact without path", R"({"name": "x:y:1", "downloads": {"artifact": {}}})", Kind::none, ""},
        PlaceCase{"nothing", R"({"url": "x"})", Kind::none, ""}),
    [](const auto& info) { return orvel::testing::sanitize(info.param.name); });

TEST(LibraryPlaces, MessagesNameTheLibraryElseThePathAsWritten) {
    // The path comes from the artifact, yet the name is what identifies the library whenever there
    // is one.
    EXPECT_EQ(library_place_of(Json::parse(R"({"name": "a:b:1", "downloads": {"artifact": {"path": "/x"}}})")).library,
              "a:b:1");
    // Without a name the raw path stands in, so a message about a refused entry still has
    // something to point at.
    EXPECT_EQ(library_place_of(Json::parse(R"({"downloads": {"artifact": {"path": "/x"}}})")).library, "/x");
}

}  // namespace
}  // namespace orvel::version
