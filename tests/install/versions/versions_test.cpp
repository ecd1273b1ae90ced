// Installed versions, their loaders, and renaming and deleting them.
#include <gtest/gtest.h>

#include "install/versions/loader_marks.h"
#include "install/versions/local_versions.h"
#include "install/versions/version_admin.h"
#include "platform/json.h"
#include "support/temp_home.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;
using install::delete_version;
using install::detect_loader_from_json;
using install::local_versions;
using install::rename_version;

// The temporary folder is the game folder itself, and no versions folder exists in it until a test
// writes one. version() keeps to the layout the code under test relies on: folder and document
// carry the same name.
class Versions : public ::testing::Test {
protected:
    TempDir dir;
    fs::path game() { return dir.path(); }
    void version(const std::string& name, const Json& doc) { dir.write("versions/" + name + "/" + name + ".json", doc.dump()); }
    // Gives each listed version as "name:loader". The result is sorted so that the tests do not
    // depend on the order in which the folder is read.
    std::vector<std::string> listed() {
        std::vector<std::string> out;
        auto versions = local_versions(game());
        EXPECT_TRUE(versions);
        for (const auto& v : *versions) out.push_back(v.name + ":" + v.loader);
        std::sort(out.begin(), out.end());
        return out;
    }
};

// The order of the marks decides, not their order in the document: Fabric's library comes first in
// the first case, yet the answer is quilt. A mark counts wherever it stands, even inside the id,
// as my-minecraftforge-pack shows.
TEST(DetectLoader, WholeTextFirstMatchWins) {
    EXPECT_EQ(detect_loader_from_json(Json{{"libraries", {{{"name", "net.fabricmc:fabric-loader:0.14"}},
                                                          {{"name", "org.quiltmc:quilt-loader:0.20"}}}}}),
              "quilt");
    EXPECT_EQ(detect_loader_from_json(Json{{"id", "x"}, {"a", "net.neoforged:neoforge"}, {"b", "minecraftforge"}}), "neoforge");
    EXPECT_EQ(detect_loader_from_json(Json{{"id", "my-minecraftforge-pack"}}), "forge");
    EXPECT_EQ(detect_loader_from_json(Json{{"id", "1.20.1"}}), "vanilla");
}

// The listing reads each document once without building it; what it finds must be what the parsed
// document says: the loader from substring tests over its compact text, the parent from its own
// object's last `inheritsFrom`, and no answer for a text that is not one JSON document.
struct ScanCase {
    // Used as the test's name by the generator below, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char* name;
    std::string text;
};

class DocumentScan : public ::testing::TestWithParam<ScanCase> {};

// The rows carry no expected answer. The test works it out from the parsed document and holds the
// scan to it, so a new row needs only a text. For a text the parser refuses, the scan must refuse
// too, and nothing more is compared.
TEST_P(DocumentScan, AgreesWithTheParsedDocument) {
    const std::string& text = GetParam().text;
    auto scan = install::scan_version_document(text);
    auto parsed = parse_json(text);
    ASSERT_EQ(scan.has_value(), parsed.has_value());
    if (!parsed) return;
    // Searching the text written out again, not the one read, matters for repeated keys:
    // {"a":{"b":"net.fabricmc:fabric-loader"},"a":"x"} is left as {"a":"x"}, so the loader is
    // vanilla although the file contains Fabric's mark.
    const std::string compact = dump_compact(*parsed);
    std::string loader = "vanilla";
    for (auto [needle, name] : {std::pair{"org.quiltmc:quilt-loader", "quilt"}, {"net.fabricmc:fabric-loader", "fabric"},
                                {"net.neoforged", "neoforge"}, {"minecraftforge", "forge"}})
        if (compact.find(needle) != std::string::npos) {
            loader = name;
            break;
        }
    EXPECT_EQ(scan->loader, loader);
    EXPECT_EQ(detect_loader_from_json(*parsed), loader);
    std::optional<std::string> parent;
    // Only a text in the outermost object counts. With a repeated key the parsed document holds
    // the last value, so "a" followed by 3 gives no parent at all, and a top-level array has none
    // either.
    if (parsed->is_object() && parsed->contains("inheritsFrom") && parsed->at("inheritsFrom").is_string())
        parent = parsed->at("inheritsFrom").get<std::string>();
    EXPECT_EQ(scan->parent, parent);
}

// The raw strings keep \n as two characters, an escape in the JSON. In line_break_before_the_rest
// it decodes to a line break followed by "et.fabricmc", but written out again the letter n stands
// before "et", so the mark is found and the answer is fabric. In line_break_inside_a_mark the same
// escape splits the mark, and the answer is vanilla. In the last row the byte C3 opens a two-byte
// UTF-8 character that the closing quote cuts short.
INSTANTIATE_TEST_SUITE_P(
    Texts, DocumentScan,
    ::testing::Values(
        ScanCase{"plain", R"({"id":"1.20.1","libraries":[{"name":"com.mojang:x:1"}]})"},
        ScanCase{"mark_in_a_key", R"({"net.neoforged":1,"inheritsFrom":"1.20.1"})"},
        ScanCase{"marks_deep_in_arrays", R"([[{"a":["x","net.fabricmc:fabric-loader:0.16"]}],"minecraftforge"])"},
        ScanCase{"escaped_in_the_file", R"({"a":"net.neoforged","b":"minecraftforge"})"},
        ScanCase{"line_break_before_the_rest", R"({"a":"x\net.neoforged","b":"\net.fabricmc:fabric-loader"})"},
        ScanCase{"line_break_inside_a_mark", R"({"a":"net.neo\nforged"})"},
        ScanCase{"repeated_key_drops_the_earlier_value", R"({"a":{"b":"net.fabricmc:fabric-loader"},"a":"x"})"},
        ScanCase{"repeated_key_keeps_the_later_value", R"({"a":"x","a":["org.quiltmc:quilt-loader"]})"},
        ScanCase{"repeated_key_deep", R"({"l":[{"n":"minecraftforge","n":"y"}],"id":"z"})"},
        ScanCase{"parent_replaced_by_a_number", R"({"inheritsFrom":"a","inheritsFrom":3})"},
        ScanCase{"parent_replaced_by_an_object", R"({"inheritsFrom":"a","inheritsFrom":{"inheritsFrom":"b"}})"},
        ScanCase{"parent_given_twice", R"({"inheritsFrom":[1],"x":{"inheritsFrom":"deep"},"inheritsFrom":"b"})"},
        ScanCase{"nested_parent_only", R"({"x":{"inheritsFrom":"deep"}})"},
        ScanCase{"top_level_array", R"([{"inheritsFrom":"a"}])"},
        ScanCase{"top_level_text", R"("net.neoforged")"},
        ScanCase{"huge_number", R"({"a":1e999,"b":-0.0,"c":18446744073709551615})"},
        ScanCase{"not_json_trailing_text", R"({"id":"a"} x)"},
        ScanCase{"not_json_comment", "// c\n{}"},
        ScanCase{"not_json_empty", ""},
        ScanCase{"control_character", R"({"a":"\u0001minecraftforge\t"})"},
        ScanCase{"not_json_bad_escape", R"({"a":"\x41"})"},
        ScanCase{"not_json_raw_bad_utf8", std::string("{\"a\":\"") + char(0xC3) + "\"}"}),
    [](const auto& info) { return std::string(info.param.name); });

// Four versions have readable documents, but 1.20.1 and base are named as parents by fab and
// child, so only those two are listed. A broken or empty document, a folder without one and a
// plain file are passed over without making the listing fail.
TEST_F(Versions, ParentsOfLoaderVersionsAreHidden) {
    // A game folder with no versions folder yet gives an empty list, not an error.
    EXPECT_TRUE(local_versions(game())->empty());
    version("1.20.1", {{"id", "1.20.1"}});
    version("fab", {{"id", "fab"}, {"inheritsFrom", "1.20.1"}, {"libraries", {{{"name", "net.fabricmc:fabric-loader:1"}}}}});
    version("base", {{"id", "base"}});
    version("child", {{"id", "child"}, {"inheritsFrom", "base"}});
    dir.write("versions/broken/broken.json", "{not json");
    dir.write("versions/empty/empty.json", "");
    fs::create_directories(game() / "versions/nodoc");
    dir.write("versions/plainfile", "x");
    EXPECT_EQ(listed(), (std::vector<std::string>{"child:vanilla", "fab:fabric"}));
    // Hiding is worked out from the children present at each call, so 1.20.1 shows up again once
    // fab is gone.
    fs::remove_all(game() / "versions/fab");
    EXPECT_EQ(listed(), (std::vector<std::string>{"1.20.1:vanilla", "child:vanilla"}));
}

// The three versions cover the three cases: the one renamed, a child that names it as parent, and
// one with another parent that must stay as it is.
TEST_F(Versions, RenameMovesEverythingAndPointsChildrenAtTheNewName) {
    version("1.20.1", {{"id", "1.20.1"}, {"zeta", 1}, {"alpha", {{"b", 2}, {"a", 1}}}});
    dir.write("versions/1.20.1/1.20.1.jar", "jar");
    dir.write("versions/1.20.1/natives/lib.so", "so");
    version("fab", {{"inheritsFrom", "1.20.1"}, {"id", "fab"}, {"mainClass", "M"}});
    version("other", {{"inheritsFrom", "elsewhere"}});

    // The new name is trimmed before use, and the ideographic space U+3000 counts as a blank like
    // the ordinary ones.
    ASSERT_TRUE(rename_version(game(), "1.20.1", "  base \u3000"));
    EXPECT_FALSE(fs::exists(game() / "versions/1.20.1"));
    // The jar named after the version takes the new name along with the folder; files below it,
    // such as the natives, keep theirs.
    EXPECT_EQ(read_file(game() / "versions/base/base.jar"), "jar");
    EXPECT_EQ(read_file(game() / "versions/base/natives/lib.so"), "so");
    EXPECT_FALSE(fs::exists(game() / "versions/base/1.20.1.json"));
    // The document is written anew with two spaces of indentation and the members sorted at every
    // depth, so alpha now precedes zeta. The id follows the new name.
    EXPECT_EQ(read_file(game() / "versions/base/base.json"),
              "{\n  \"alpha\": {\n    \"a\": 1,\n    \"b\": 2\n  },\n  \"clientVersion\": \"1.20.1\",\n  \"id\": \"base\",\n  \"zeta\": 1\n}")
        << "the game version the folder name gave stays recorded";
    // In the child only inheritsFrom changes its value. Without that the child would point at a
    // folder that no longer exists.
    EXPECT_EQ(read_file(game() / "versions/fab/fab.json"),
              "{\n  \"id\": \"fab\",\n  \"inheritsFrom\": \"base\",\n  \"mainClass\": \"M\"\n}");
    EXPECT_EQ(parse_json(read_file(game() / "versions/other/other.json"))->at("inheritsFrom"), "elsewhere");
}

struct NameCase {
    const char* name;
    std::string old_name, new_name, message;
};

// The parameter comes in through WithParamInterface because Versions already derives from
// ::testing::Test; TestWithParam would bring in a second Test base.
class RenameRefused : public Versions, public ::testing::WithParamInterface<NameCase> {};

// Both documents must still be in place after the refusal, which also shows that b was not
// overwritten where it was the target.
TEST_P(RenameRefused, NothingChanges) {
    version("a", {{"id", "a"}});
    version("b", {{"id", "b"}});
    auto result = rename_version(game(), GetParam().old_name, GetParam().new_name);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, GetParam().message);
    EXPECT_TRUE(fs::exists(game() / "versions/a/a.json"));
    EXPECT_TRUE(fs::exists(game() / "versions/b/b.json"));
}

// Forbidden characters are checked in the old name too, before any lookup: ../versions/a would
// lead to the existing a. The names . and .. hold no such character but do lead to existing
// folders, so they need their own answers: .. as the old name does not exist, and . as the new one
// is already taken. The messages show the trimmed name, b for "  b ".
INSTANTIATE_TEST_SUITE_P(Rules, RenameRefused,
                         ::testing::Values(NameCase{"blank_new", "a", " \t", "新名称不能为空"},
                                           NameCase{"slash_new", "a", "x/y", "名称不能包含 / \\ : 字符"},
                                           NameCase{"colon_new", "a", "x:y", "名称不能包含 / \\ : 字符"},
                                           NameCase{"old_climbs_out", "../versions/a", "z", "名称不能包含 / \\ : 字符"},
                                           NameCase{"old_dot_dot", "..", "z", "版本 .. 不存在"},
                                           NameCase{"old_missing", "nope", "z", "版本 nope 不存在"},
                                           NameCase{"new_exists_trimmed", "a", "  b ", "名称 b 已存在"},
                                           NameCase{"new_dot", "a", ".", "名称 . 已存在"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The comparison comes after trimming, so " a " is the same name and the call succeeds, where the
// rule on existing names would otherwise refuse it. A version without a document has nothing to
// rewrite, and its folder is moved as it is.
TEST_F(Versions, RenameToTheSameNameChangesNothingAndAFolderWithoutDocumentStillMoves) {
    version("a", {{"id", "a"}});
    EXPECT_TRUE(rename_version(game(), "a", " a "));
    EXPECT_TRUE(fs::exists(game() / "versions/a/a.json"));
    fs::create_directories(game() / "versions/bare");
    ASSERT_TRUE(rename_version(game(), "bare", "moved"));
    EXPECT_TRUE(fs::is_directory(game() / "versions/moved"));
}

// The refused names are tried first, while there is still something to lose: .. below the versions
// folder is the game folder itself.
TEST_F(Versions, DeleteRemovesOnlyThatVersion) {
    version("a", {{"id", "a"}});
    version("child", {{"inheritsFrom", "a"}});
    EXPECT_EQ(delete_version(game(), "").error().message, "版本  不存在");
    EXPECT_EQ(delete_version(game(), "..").error().message, "版本 .. 不存在");
    EXPECT_EQ(delete_version(game(), "../versions").error().message, "名称不能包含 / \\ : 字符");
    EXPECT_TRUE(fs::exists(game() / "versions"));
    ASSERT_TRUE(delete_version(game(), "a"));
    EXPECT_FALSE(fs::exists(game() / "versions/a"));
    // Deleting does not touch the children, unlike renaming: the child still names a parent that
    // is gone.
    EXPECT_EQ(parse_json(read_file(game() / "versions/child/child.json"))->at("inheritsFrom"), "a");
    EXPECT_EQ(delete_version(game(), "a").error().message, "版本 a 不存在");
}

// The link's target lies outside the game folder. Deleting must remove the link itself; following
// it would take keep.txt along.
TEST_F(Versions, DeletingALinkedVersionKeepsItsTarget) {
    TempDir elsewhere;
    elsewhere.write("keep.txt", "mine");
    fs::create_directories(game() / "versions");
    fs::create_directory_symlink(elsewhere.path(), game() / "versions/linked");
    ASSERT_TRUE(delete_version(game(), "linked"));
    EXPECT_EQ(read_file(elsewhere.path() / "keep.txt"), "mine");
}

}  // namespace
}  // namespace orvel::testing
