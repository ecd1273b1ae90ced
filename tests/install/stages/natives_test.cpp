// The natives stage on its own: which archives it takes, and what it does with one already present.
#include <gtest/gtest.h>

#include "install/install_fixture.h"
#include "install/stages/natives.h"
#include "support/real_fixtures.h"
#include "support/zip_builder.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;

class Natives : public InstallFixture {
protected:
    fs::path game_dir() { return home.game_dir(); }
    fs::path version_dir() { return game_dir() / "versions/v"; }
    Result<void> run(const SortedJson& document, std::optional<Loader> loader = std::nullopt) {
        install::StageContext r{env(), game_dir(), version_dir(), "v", "v", loader};
        return install::install_natives(r, document);
    }
    static SortedJson with_classifiers(const SortedJson& classifiers) {
        return {{"libraries", {{{"name", "org.lwjgl:lwjgl-platform:3"}, {"downloads", {{"classifiers", classifiers}}}}}}};
    }
};

TEST_F(Natives, NoClassifiersMakesNoFolderUnlessALoaderFollows) {
    SortedJson plain = {{"libraries", {{{"name", "a:b:1"}, {"downloads", {{"artifact", {{"path", "a/b/1/b-1.jar"}}}}}}}}};
    ASSERT_TRUE(run(plain));
    EXPECT_FALSE(fs::exists(version_dir() / "natives"));
    EXPECT_EQ(events.payloads("download-progress"), (std::vector<Json>{{{"stage", "下载本地库 (natives)"}, {"progress", 94}}}));
    ASSERT_TRUE(run(plain, Loader::fabric));
    EXPECT_TRUE(fs::is_directory(version_dir() / "natives"));
}

TEST_F(Natives, OtherSystemsArchivesArePassedOver) {
    ASSERT_TRUE(run(with_classifiers({{"natives-windows", {{"url", game.official.url("/w.jar")}, {"path", "w.jar"}}},
                                      {"natives-osx-other", {{"url", game.official.url("/o.jar")}, {"path", "o.jar"}}}})));
    EXPECT_EQ(game.official.request_count(), 0u);
}

TEST_F(Natives, APresentArchiveWithAHashIsUsedUncheckedAndAnInvalidOneFailsWithTheReadersText) {
    home.write(".local/share/com.quendry.orvel/.minecraft/libraries/n/n.jar", "not a zip archive at all");
    auto result = run(with_classifiers({{"natives-linux", {{"url", game.official.url("/n.jar")}, {"path", "n/n.jar"},
                                                           {"sha1", std::string(40, 'a')}}}}));
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().message.empty());
    EXPECT_EQ(game.official.request_count(), 0u);
}

TEST_F(Natives, ArchivePathsOutsideLibrariesAreIgnored) {
    ASSERT_TRUE(run(with_classifiers({{"natives-linux", {{"url", game.official.url("/n.jar")}, {"path", "../../evil.jar"}}}})));
    EXPECT_EQ(game.official.request_count(), 0u);
}

// The real 1.8.9 document names two LWJGL native archives for this system's classifier, one of them
// from a library whose rules allow only another system; unpacked into one folder, that one's
// library would replace the one the game's jar needs.
TEST_F(Natives, TheRulesOfARealLegacyDocumentChooseThisSystemsArchivesAlone) {
    const fs::path source = REAL_FIXTURES / "1-game-versions/1.8.9.json";
    ORVEL_NEED_REAL_FIXTURE(source);
    auto document = parse_sorted_json(read_file(source));
    ASSERT_TRUE(document);
    // Each archive already in place (its hash listed, so it is used as it is), holding a library
    // that says which archive it came from.
    std::size_t archives = 0;
    for (const auto& library : (*document)["libraries"]) {
        if (!library.contains("downloads") || !library["downloads"].contains("classifiers")) continue;
        const auto& classifiers = library["downloads"]["classifiers"];
        if (!classifiers.contains("natives-linux")) continue;
        const std::string name = library["name"];
        const std::string file = name.find("lwjgl") != std::string::npos ? "liblwjgl64.so" : "libjinput-linux64.so";
        ZipBuilder()
            .add(file, name)
            .add("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n")
            .add("META-INF/LWJGL.SF", "signature")
            .write(game_dir() / "libraries" / classifiers["natives-linux"]["path"].get<std::string>());
        ++archives;
    }
    ASSERT_EQ(archives, 3u);
    ASSERT_TRUE(run(*document));
    EXPECT_EQ(read_file(version_dir() / "natives/liblwjgl64.so"), "org.lwjgl.lwjgl:lwjgl-platform:2.9.4-nightly-20150209");
    EXPECT_EQ(read_file(version_dir() / "natives/libjinput-linux64.so"), "net.java.jinput:jinput-platform:2.0.5");
    // Each of them says extract.exclude "META-INF/": the archives' signatures stay in the archives.
    EXPECT_FALSE(fs::exists(version_dir() / "natives/META-INF"));
    EXPECT_EQ(game.official.request_count(), 0u);
}

TEST_F(Natives, CancelIsSeenAtTheFirstEntry) {
    state.cancel_flag().store(true);
    auto result = run(with_classifiers({{"natives-linux", {{"url", game.official.url("/n.jar")}, {"path", "n/n.jar"}}}}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "下载已取消");
    EXPECT_TRUE(run(SortedJson{{"libraries", SortedJson::array()}}));
}

}  // namespace
}  // namespace orvel::testing
