// The natives stage on its own: which archives it takes, and what it does with one already present.
#include <gtest/gtest.h>

#include "install/install_fixture.h"
#include "install/stages/natives.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;

class Natives : public InstallFixture {
protected:
    fs::path game_dir() { return home.game_dir(); }
    fs::path version_dir() { return game_dir() / "versions/v"; }
    Result<void> run(const SortedJson& document, const std::string& loader = "none") {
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
    ASSERT_TRUE(run(plain, "fabric"));
    EXPECT_TRUE(fs::is_directory(version_dir() / "natives"));
}

TEST_F(Natives, OtherSystemsArchivesArePassedOver) {
    ASSERT_TRUE(run(with_classifiers({{"natives-windows", {{"url", game.official.url("/w.jar")}, {"path", "w.jar"}}},
                                      {"natives-osx-other", {{"url", game.official.url("/o.jar")}, {"path", "o.jar"}}}})));
    EXPECT_EQ(game.official.request_count(), 0u);
}

TEST_F(Natives, APresentArchiveWithAHashIsUsedUncheckedAndAnInvalidOneFailsWithTheReadersText) {
    home.write("Library/Application Support/Orvel/.minecraft/libraries/n/n.jar", "not a zip archive at all");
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

TEST_F(Natives, CancelIsSeenAtTheFirstEntry) {
    state.cancel_flag().store(true);
    auto result = run(with_classifiers({{"natives-linux", {{"url", game.official.url("/n.jar")}, {"path", "n/n.jar"}}}}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "下载已取消");
    EXPECT_TRUE(run(SortedJson{{"libraries", SortedJson::array()}}));
}

}  // namespace
}  // namespace orvel::testing
