// A Fabric modpack's version gets what the loader needs to load the pack's mods: the intermediary
// mappings that Fabric's metadata service names beside the loader, on the class path and on disk.
#include <gtest/gtest.h>

#include "content/modpack_install.h"
#include "content_fixture.h"
#include "support/fake_game_services.h"
#include "support/fake_loader_services.h"
#include "support/zip_builder.h"

namespace orvel::testing {
namespace {

class FabricPack : public ContentFixture {
protected:
    FakeGameServices game;
    FakeLoaderServices loaders{game};
    TempDir packs;
};

TEST_F(FabricPack, ItsVersionListsAndHoldsTheIntermediary) {
    endpoints.install = loaders.endpoints();
    endpoints.content.fabric_meta = endpoints.install.fabric_meta;
    timings.install.file_idle = std::chrono::seconds(2);
    game.add_version(VersionSpec::typical("1.21.1"));
    game.publish_manifest();
    auto fabric = loaders.publish_fabric(FabricProfileSpec::typical("1.21.1", "0.16.9"));
    loaders.publish_fabric_versions("1.21.1", OrderedJson::array({{{"loader", {{"version", "0.16.9"}, {"stable", true}}}}}));
    const Json index = {{"formatVersion", 1}, {"game", "minecraft"}, {"versionId", "1.0"}, {"name", "Intermediary Pack"},
                        {"files", Json::array()}, {"dependencies", {{"minecraft", "1.21.1"}, {"fabric-loader", "0.16.9"}}}};
    const auto pack = ZipBuilder().add("modrinth.index.json", dump_pretty(index)).write(packs.path() / "pack.mrpack");

    auto got = content::install_modpack(services(), pack, "Pack");
    ASSERT_TRUE(got) << got.error().message;
    const std::string jar = "libraries/net/fabricmc/intermediary/1.21.1/intermediary-1.21.1.jar";
    EXPECT_EQ(read_file(home.game_dir() / jar), fabric.files.at(jar));
    auto document = parse_json(read_file(version_dir("Pack") / "Pack.json"));
    ASSERT_TRUE(document);
    std::vector<std::string> names;
    for (const auto& library : document->at("libraries")) names.push_back(library.value("name", ""));
    EXPECT_NE(std::find(names.begin(), names.end(), "net.fabricmc:intermediary:1.21.1"), names.end());
}

}  // namespace
}  // namespace orvel::testing
