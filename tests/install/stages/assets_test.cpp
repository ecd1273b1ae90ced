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
    install::StageContext run{env(), home.game_dir(), home.game_dir() / "versions/v", "v", "v", std::nullopt};
    EXPECT_EQ(install::retry_failed_assets(run, objects), 0u);
    EXPECT_EQ(events.payloads("download-progress"),
              (std::vector<Json>{{{"stage", "校验并补全游戏资源 (200/650)"}, {"progress", 90}},
                                 {{"stage", "校验并补全游戏资源 (400/650)"}, {"progress", 91}},
                                 {{"stage", "校验并补全游戏资源 (600/650)"}, {"progress", 92}}}));
    EXPECT_EQ(game.official.request_count() + game.mirrors.request_count(), 0u);
}

}  // namespace
}  // namespace orvel::testing

namespace orvel::testing {
namespace {

// Versions that read their assets under their own names: the installation copies each object there,
// and fetches the game's logging configuration beside the index.
class NamedAssets : public InstallFixture {
protected:
    fs::path game_dir() { return home.game_dir(); }
    fs::path version_dir() { return game_dir() / "versions/old"; }

    // An index with the given flags over two objects (and a name that would leave its folder),
    // published with its objects; the document naming it.
    SortedJson publish_index(const std::string& id, const SortedJson& flags) {
        SortedJson index = flags;
        for (const auto& [name, content] : std::vector<std::pair<std::string, std::string>>{
                 {"sound/step/grass1.ogg", "grass step"}, {"lang/en_US.lang", "menu.quit=Quit"}, {"../escape.txt", "out"}}) {
            const std::string hash = digest::sha1_hex(content);
            index["objects"][name] = {{"hash", hash}, {"size", content.size()}};
            game.publish(game.origin(Origin::assets) + "/" + hash.substr(0, 2) + "/" + hash, content);
        }
        const std::string text = index.dump();
        const std::string url = game.publish(game.origin(Origin::metadata) + "/v1/packages/" + digest::sha1_hex(text) + "/" + id + ".json", text);
        return {{"assetIndex", {{"id", id}, {"url", url}}}};
    }
    Result<void> run(const SortedJson& document) {
        install::StageContext r{env(), game_dir(), version_dir(), "old", "old", std::nullopt};
        return install::install_assets(r, document);
    }
};

TEST_F(NamedAssets, VirtualAndResourceIndexesGetTheirCopies) {
    ASSERT_TRUE(run(publish_index("legacy", {{"virtual", true}})));
    EXPECT_EQ(read_file(game_dir() / "assets/virtual/legacy/sound/step/grass1.ogg"), "grass step");
    EXPECT_EQ(read_file(game_dir() / "assets/virtual/legacy/lang/en_US.lang"), "menu.quit=Quit");
    EXPECT_FALSE(fs::exists(game_dir() / "assets/virtual/escape.txt"));

    ASSERT_TRUE(run(publish_index("pre-1.6", {{"map_to_resources", true}})));
    EXPECT_EQ(read_file(version_dir() / "resources/sound/step/grass1.ogg"), "grass step");
    EXPECT_FALSE(fs::exists(version_dir() / "escape.txt"));

    // An index of today's shape: the objects by hash alone.
    ASSERT_TRUE(run(publish_index("17", SortedJson::object())));
    EXPECT_FALSE(fs::exists(game_dir() / "assets/virtual/17"));
    for (const auto& entry : fs::recursive_directory_iterator(game_dir()))
        EXPECT_EQ(entry.path().filename().string().find(".orvel-tmp-"), std::string::npos) << entry.path();
}

TEST_F(NamedAssets, TheLoggingConfigurationIsFetchedCheckedAndRequired) {
    const std::string xml = "<Configuration status=\"WARN\"/>";
    const std::string sha1 = digest::sha1_hex(xml);
    const std::string url = game.publish(game.origin(Origin::launcher) + "/v1/objects/" + sha1 + "/client-1.7.xml", xml);
    SortedJson document = publish_index("1.8", SortedJson::object());
    document["logging"] = {{"client",
                            {{"argument", "-Dlog4j.configurationFile=${path}"},
                             {"file", {{"id", "client-1.7.xml"}, {"sha1", sha1}, {"size", xml.size()}, {"url", url}}},
                             {"type", "log4j2-xml"}}}};
    ASSERT_TRUE(run(document));
    EXPECT_EQ(read_file(game_dir() / "assets/log_configs/client-1.7.xml"), xml);

    // Bytes that are not the ones its hash names are never kept, and the installation stops.
    fs::remove(game_dir() / "assets/log_configs/client-1.7.xml");
    game.route(url).wrong_bytes();
    for (int mirror : {1, 2, 3}) game.fail_source(game.mirror_base(mirror), 404);
    auto stopped = run(document);
    ASSERT_FALSE(stopped);
    EXPECT_FALSE(fs::exists(game_dir() / "assets/log_configs/client-1.7.xml"));
    EXPECT_NE(events.payloads("download-progress").back()["stage"], "资源校验完成");
}

}  // namespace
}  // namespace orvel::testing
