// The assets stage's verification pass on its own: what it reports while it checks every object.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "install/install_fixture.h"
#include "install/stages/assets.h"
#include "platform/digest.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;

class AssetCheck : public InstallFixture {
protected:
    // An index of `count` objects, each already in place with the content its hash names.
    SortedJson objects_in_place(std::size_t count) {
        SortedJson objects = SortedJson::object();
        for (std::size_t i = 0; i < count; ++i) {
            const std::string content = fmt::format("object {}", i);
            const std::string hash = digest::sha1_hex(content);
            write_file(home.game_dir() / "assets/objects" / hash.substr(0, 2) / hash, content);
            objects[fmt::format("minecraft/sounds/{:04}.ogg", i)] = {{"hash", hash}, {"size", content.size()}};
        }
        return objects;
    }
};

// Every 200 objects the pass says how far it is, moving the bar from 90 towards 93 in whole steps.
TEST_F(AssetCheck, ReportsEveryTwoHundredObjectsWithItsShareOfTheBar) {
    const SortedJson objects = objects_in_place(650);
    install::StageContext run{env(), home.game_dir(), home.game_dir() / "versions/v", "v", "v", "none"};
    EXPECT_EQ(install::retry_failed_assets(run, objects), 0u);
    EXPECT_EQ(events.payloads("download-progress"),
              (std::vector<Json>{{{"stage", "校验并补全游戏资源 (200/650)"}, {"progress", 90}},
                                 {{"stage", "校验并补全游戏资源 (400/650)"}, {"progress", 91}},
                                 {{"stage", "校验并补全游戏资源 (600/650)"}, {"progress", 92}}}));
    EXPECT_EQ(game.official.request_count() + game.mirrors.request_count(), 0u);
}

}  // namespace
}  // namespace orvel::testing
