// A library whose bytes do not match the SHA-1 its version document publishes is refused as it
// arrives, not only when a damaged one is found on disk: a source that serves such bytes counts as
// failed, the next source is tried, and with every source serving them the installation stops and
// leaves nothing of them in place.
#include <gtest/gtest.h>

#include "install/install_fixture.h"
#include "install/game_installation.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;

class LibraryIntegrity : public InstallFixture {
protected:
    void SetUp() override { version = game.add_version(VersionSpec::typical("1.20.1")); }

    Result<void> install() {
        install::InstallServices services{state, events, endpoints, timings, log, java};
        return install::install_game(services, {"1.20.1", "1.20.1", std::nullopt, "", false});
    }
    // A library the document gives a SHA-1 for, at the official host and on the first mirror.
    std::string official() const { return game.origin(Origin::libraries) + "/" + RELATIVE.substr(10); }
    fs::path installed() const { return home.game_dir() / RELATIVE; }

    static inline const std::string RELATIVE = "libraries/com/example/beta/2.1/beta-2.1.jar";
    PublishedVersion version;
};

TEST_F(LibraryIntegrity, WrongBytesFromOneSourceAreRefusedAndTheNextServesTheRightOnes) {
    game.route(official()).wrong_bytes();
    auto result = install();
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(read_file(installed()), version.files.at(RELATIVE));
    EXPECT_GE(game.route(official()).hits(), 1);
    EXPECT_GE(game.route(game.mirror_url(1, official())).hits(), 1) << "the next source was asked";
}

TEST_F(LibraryIntegrity, WrongBytesFromEverySourceStopTheInstallation) {
    for (int source = 0; source <= 2; ++source)
        game.route(source == 0 ? official() : game.mirror_url(source, official())).wrong_bytes();
    auto result = install();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "仍有 1 个依赖库无法下载，已停止安装以避免启动资源缺失，请检查网络后重试");
    EXPECT_FALSE(fs::exists(installed())) << "the wrong bytes were kept as the library";
}

}  // namespace
}  // namespace orvel::testing
