// The Fabric rewrite of a version document: what is set, what is appended (and appended again on a
// second run), what stays, and the key order of the file it writes.
#include <gtest/gtest.h>

#include "install/loaders/fabric_version_json.h"
#include "loader_fixture.h"
#include "platform/json.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;
using install::modify_version_json_for_fabric;

// Each test gets its own folder, which holds a single 1.20.1.json, and a buffer for what the
// rewrite says. rewrite changes that file in place and returns just success or an error, so the
// tests judge it by reading the file back through document() and by the buffered text.
class FabricDocument : public ::testing::Test {
protected:
    TempDir dir;
    DiagnosticsBuffer diagnostics;
    // Has no closing slash: the rewrite adds one when it writes the loader's url, as the first
    // test expects maven + "/".
    const std::string maven = "https://maven.example";
    // Saved in the installation's own order, not sorted.
    const std::string vanilla = R"({"id":"1.20.1","mainClass":"net.minecraft.client.main.Main","zeta":1,
        "libraries":[{"name":"org.ow2.asm:asm:9.7.1"}],
        "arguments":{"game":["--username","${auth_player_name}"],"jvm":["-Xss1M"]},"downloads":{"client":{"sha1":"ab"}}})";
    fs::path path() const { return dir.path() / "1.20.1.json"; }
    // Dereferences the parse result without a check, so call it after a rewrite that succeeded.
    SortedJson document() const { return *parse_sorted_json(read_file(path())); }
    // Wraps meta under launcherMeta, the member the rewrite reads from the loader's metadata. An
    // empty coordinate means that no entry for the loader itself is added.
    Result<void> rewrite(const Json& meta, const std::string& coordinate = "net.fabricmc:fabric-loader:0.16.14") {
        return modify_version_json_for_fabric(dir.path(), "1.20.1", Json{{"launcherMeta", meta}}, coordinate, maven, diagnostics);
    }
    // A library without a name is listed as "?", so the list keeps the length of the libraries
    // array.
    static std::vector<std::string> names(const SortedJson& doc) {
        std::vector<std::string> out;
        for (const auto& lib : doc["libraries"]) out.push_back(lib.value("name", "?"));
        return out;
    }
};

TEST_F(FabricDocument, NewerProfileSetsClientClassAndAppendsInOrder) {
    dir.write("1.20.1.json", vanilla);
    // The newer form: client is an object inside arguments, and libraries is split by side. The
    // server library and the outer game list are there to be left out: neither s:never:1 nor
    // --ignored appears in what is expected below.
    Json meta = {{"mainClass", {{"client", "Knot"}, {"server", "KnotServer"}}},
                 {"libraries",
                  {{"client", {{{"name", "c:one:1"}}}},
                   {"common", {{{"name", "org.ow2.asm:asm:9.7.1"}}, {{"name", "m:two:2"}}}},
                   {"server", {{{"name", "s:never:1"}}}}}},
                 {"arguments", {{"client", {{"game", {"--fabric"}}, {"jvm", {"-Dfabric=1"}}}}, {"game", {"--ignored"}}}}};
    auto err = diagnostics.from_now();
    ASSERT_TRUE(rewrite(meta));
    SortedJson doc = document();
    EXPECT_EQ(doc["mainClass"], "Knot");
    // The vanilla entries, the loader's own, the client entries, then the common ones; nothing deduplicated.
    EXPECT_EQ(names(doc), (std::vector<std::string>{"org.ow2.asm:asm:9.7.1", "net.fabricmc:fabric-loader:0.16.14", "c:one:1",
                                                    "org.ow2.asm:asm:9.7.1", "m:two:2"}));
    EXPECT_EQ(doc["libraries"][1], (SortedJson{{"name", "net.fabricmc:fabric-loader:0.16.14"}, {"url", maven + "/"}}));
    EXPECT_EQ(doc["arguments"]["game"], (SortedJson{"--username", "${auth_player_name}", "--fabric"}));
    EXPECT_EQ(doc["arguments"]["jvm"], (SortedJson{"-Xss1M", "-Dfabric=1"}));
    EXPECT_EQ(doc["downloads"], (SortedJson{{"client", {{"sha1", "ab"}}}}));
    EXPECT_EQ(doc["zeta"], 1);
    EXPECT_EQ(read_file(path()), dump_pretty(doc));  // rewritten in key order, two-space indent
    EXPECT_LT(read_file(path()).find("\"arguments\""), read_file(path()).find("\"downloads\""));
    const std::string lines = err.text();
    // The count of 3 is the one client library plus the two common ones. The loader's own entry
    // has its own line and is not in that count.
    for (const char* line : {"launcherMeta keys: [\"arguments\", \"libraries\", \"mainClass\"]\n",
                             "已设置 mainClass (v1 client): Knot\n", "已将 fabric-loader 加入 libraries: net.fabricmc:fabric-loader:0.16.14\n",
                             "已添加 3 个库 (v1 格式)\n", "arguments 为 v1 格式，使用 client 参数\n"})
        EXPECT_NE(lines.find(line), std::string::npos) << line;

    // A second run finds the loader's entry by name but appends the profile's parts again.
    ASSERT_TRUE(rewrite(meta));
    // The first run left 5 entries: 1 vanilla, 1 for the loader and 3 from the profile. The second
    // adds the 3 again but not the loader, so 8. The game arguments go from 2 to 3 to 4 in the
    // same way.
    EXPECT_EQ(names(document()).size(), 8u);
    EXPECT_EQ(document()["arguments"]["game"].size(), 4u);
}

TEST_F(FabricDocument, OlderFormsAndMissingPartsAreReadAsTheProfileGivesThem) {
    // The expected library count includes the one vanilla entry, so 1 means that nothing was added
    // and 2 means one from either the profile or the coordinate.
    struct Case {
        const char* name;
        Json meta;
        std::string coordinate;
        std::string main_class;          // expected
        std::size_t libraries;           // expected count
        SortedJson arguments;            // expected `arguments` member
        const char* line;                // expected on standard error
    };
    const SortedJson vanilla_arguments = {{"game", {"--username", "${auth_player_name}"}}, {"jvm", {"-Xss1M"}}};
    // The type of a member decides how it is read. A text mainClass or a libraries array is the
    // older form, an object the newer one. In the last case client is a list, not an object, so
    // arguments counts as older and the outer game and jvm lists are appended.
    std::vector<Case> cases = {
        {"older text class and list", {{"mainClass", "Old"}, {"libraries", {{{"name", "a:b:1"}}}}}, "", "Old", 2,
         vanilla_arguments, "已添加 1 个库 (v0 格式)\n"},
        {"server class only", {{"mainClass", {{"server", "Srv"}}}, {"libraries", Json::object()}}, "", "Srv", 1,
         vanilla_arguments, "已设置 mainClass (v1 server): Srv\n"},
        {"empty class object changes nothing", {{"mainClass", Json::object()}}, "", "net.minecraft.client.main.Main", 1,
         vanilla_arguments, "警告: 未找到 libraries\n"},
        {"no class, no libraries", Json::object(), "x:loader:1", "net.minecraft.client.main.Main", 2, vanilla_arguments,
         "警告: 未找到 mainClass\n"},
        {"arguments holding client as a list are the older form",
         {{"arguments", {{"client", {"x"}}, {"game", {"--g"}}, {"jvm", {"-J"}}}}}, "", "net.minecraft.client.main.Main", 1,
         {{"client", nullptr}, {"game", {"--username", "${auth_player_name}", "--g"}}, {"jvm", {"-Xss1M", "-J"}}},
         "arguments 为 v0 格式\n"},
    };
    for (auto& c : cases) {
        // Put back for each case, because the rewrite appends to the file it finds and the counts
        // would otherwise grow from case to case.
        dir.write("1.20.1.json", vanilla);
        auto err = diagnostics.from_now();
        ASSERT_TRUE(rewrite(c.meta, c.coordinate)) << c.name;
        SortedJson doc = document();
        EXPECT_EQ(doc["mainClass"], c.main_class) << c.name;
        EXPECT_EQ(doc["libraries"].size(), c.libraries) << c.name;
        SortedJson expected_arguments = c.arguments;
        // The client key in the last case's table is a placeholder and is dropped here; for the
        // other cases erasing it does nothing. The comparison then also shows that the profile's
        // client list was not copied into the document.
        expected_arguments.erase("client");
        EXPECT_EQ(doc["arguments"], expected_arguments) << c.name;
        EXPECT_NE(err.text().find(c.line), std::string::npos) << c.name << "\n" << err.text();
        // Without a coordinate the rewrite must not claim to have added the loader.
        if (c.coordinate.empty()) {
            EXPECT_EQ(err.text().find("已将 fabric-loader"), std::string::npos) << c.name;
        }
    }
}

// A game version before 1.13 has no `arguments`: the profile's become the document's, beside its
// minecraftArguments (the launch reads both).
TEST_F(FabricDocument, OldDocumentsGainTheProfilesArguments) {
    // The id inside differs from the file's name: the document is found by the version name passed
    // in, and the rewrite succeeds all the same.
    dir.write("1.20.1.json", R"({"id":"1.12.2","minecraftArguments":"--username x","libraries":[]})");
    ASSERT_TRUE(rewrite({{"arguments", {{"game", {"--g"}}, {"jvm", {"-Dj=1"}}}}}));
    SortedJson doc = document();
    // There is no list to append to, so the result is exactly the profile's two lists.
    EXPECT_EQ(doc["arguments"], (SortedJson{{"game", {"--g"}}, {"jvm", {"-Dj=1"}}}));
    EXPECT_EQ(doc["minecraftArguments"], "--username x");
}

TEST_F(FabricDocument, FailuresLeaveTheDocumentAsItWas) {
    // The folder is still empty here, so reading the document fails before the metadata matters.
    EXPECT_FALSE(rewrite(Json::object()));  // no document
    dir.write("1.20.1.json", "{not json");
    EXPECT_FALSE(rewrite(Json::object()));
    dir.write("1.20.1.json", vanilla);
    // launcherMeta is present but is text, not an object, and is reported in the same words as a
    // missing one.
    auto missing = modify_version_json_for_fabric(dir.path(), "1.20.1", Json{{"launcherMeta", "text"}}, "", maven, diagnostics);
    EXPECT_EQ(missing.error().message, "缺少 launcherMeta");
    // The vanilla text is neither in key order nor indented as the rewrite writes it, so equal
    // bytes show that the file was not written at all, not even with the same content.
    EXPECT_EQ(read_file(path()), vanilla);
}

}  // namespace
}  // namespace orvel::testing
