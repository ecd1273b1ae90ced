// Installing a modpack as a new version: real indexes and manifests packed here, their files and the
// game version served by the fakes. The new version goes into its own folder; a collision or a bad
// pack is refused before anything is installed, and a failure after that leaves no version behind.
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "content/modpack_install.h"
#include "content_fixture.h"
#include "install/versions/local_versions.h"
#include "platform/text.h"
#include "support/fake_game_services.h"
#include "support/fake_loader_services.h"
#include "support/zip_builder.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;

class ModpackInstall : public ContentFixture {
protected:
    FakeGameServices game;
    FakeLoaderServices loaders{game};
    TempDir packs;

    void SetUp() override {
        ContentFixture::SetUp();
        if (IsSkipped()) return;
        endpoints.install = loaders.endpoints();
        endpoints.content.fabric_meta = endpoints.install.fabric_meta;
        timings.install.file_idle = std::chrono::seconds(2);
        game.add_version(VersionSpec::typical("1.20.2"));
        game.publish_manifest();
        auto fabric = FabricProfileSpec::typical("1.20.2", "0.14.24");
        loaders.publish_fabric(fabric);
        loaders.publish_fabric_versions("1.20.2", OrderedJson::array({{{"loader", {{"version", "0.14.24"}}}},
                                                                      {{"loader", {{"version", "0.14.22"}}}}}));
    }

    // The real Fabric pack's index with its files moved onto the fake file host, each file's bytes
    // made up here and its SHA-1 written into the index.
    Json real_index(std::map<std::string, std::string>* contents = nullptr) {
        Json index = real_answer("3-modpacks/mrpack-fabric-128mbpack/modrinth.index.json");
        for (auto& file : index["files"]) {
            std::string url = replace_all(file["downloads"][0].get<std::string>(), "https://cdn.modrinth.com", fakes.files.url("/cdn"));
            const std::string body = "bytes of " + file["path"].get<std::string>();
            fakes.files.serve(url_path(url), body);
            file["downloads"] = Json::array({url});
            file["hashes"]["sha1"] = sha1_of(body);
            if (contents) (*contents)[file["path"].get<std::string>()] = body;
        }
        return index;
    }
    fs::path pack(const ZipBuilder& zip, const std::string& name = "pack.mrpack") { return zip.write(packs.path() / name); }
    fs::path modrinth_pack(const Json& index, ZipBuilder zip = {}) {
        return pack(zip.add("modrinth.index.json", dump_pretty(index)).add("overrides/config/pack.txt", "from the pack"));
    }
    Result<std::string> install(const fs::path& path, const std::string& custom = "") {
        return content::install_modpack(services(), path, custom);
    }
    std::vector<std::string> own_stages() const {
        std::vector<std::string> out;
        for (const auto& p : events.payloads("download-progress")) {
            const std::string stage = p["stage"];
            if (stage.find("整合包") != std::string::npos) out.push_back(stage + "|" + std::to_string(p["progress"].get<int>()));
        }
        return out;
    }
    std::size_t game_requests() const { return game.official.request_count() + game.mirrors.request_count(); }
    std::vector<std::string> installed_versions() const {
        std::vector<std::string> out;
        auto versions = install::local_versions(home.game_dir());
        if (versions)
            for (const auto& v : *versions) out.push_back(v.name + ":" + v.loader);
        return out;
    }
};

TEST_F(ModpackInstall, ARealModrinthPackBecomesAVersionUnderTheGivenName) {
    std::map<std::string, std::string> contents;
    auto path = modrinth_pack(real_index(&contents));
    auto got = install(path, "  My Pack ");
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, "My Pack");

    const fs::path dir = version_dir("My Pack");
    for (const auto& [relative, body] : contents) EXPECT_EQ(read_file(dir / relative), body) << relative;
    EXPECT_EQ(read_file(dir / "config" / "pack.txt"), "from the pack");
    auto document = parse_json(read_file(dir / "My Pack.json"));
    ASSERT_TRUE(document);
    EXPECT_EQ((*document)["id"], "My Pack");
    EXPECT_TRUE(fs::exists(dir / "My Pack.jar"));
    EXPECT_FALSE(fs::exists(version_dir("1.20.2"))) << "the game version gets no folder of its own";
    EXPECT_EQ(installed_versions(), std::vector<std::string>{"My Pack:fabric"});

    auto stages = own_stages();
    ASSERT_EQ(stages.size(), 11u);
    EXPECT_EQ(stages[0], "读取整合包信息|0") << "the first event comes before any service is asked";
    for (int i = 0; i < 8; ++i) EXPECT_EQ(stages[i + 1], fmt::format("下载整合包模组 ({}/8)|100", i + 1));
    EXPECT_EQ(stages[9], "解压整合包覆盖文件|100");
    EXPECT_EQ(stages[10], "整合包安装完成|100");
    EXPECT_EQ(events.payloads("download-progress").front()["stage"], "读取整合包信息");
}

TEST_F(ModpackInstall, WithoutANameThePackTakesTheGameVersionsFolder) {
    Json index = real_index();
    index["dependencies"].erase("fabric-loader");
    index["files"] = Json::array();
    auto got = install(modrinth_pack(index));
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, "1.20.2");
    EXPECT_EQ(installed_versions(), std::vector<std::string>{"1.20.2:vanilla"});
    EXPECT_EQ(read_file(version_dir("1.20.2") / "config" / "pack.txt"), "from the pack");
    EXPECT_EQ(loaders.route(endpoints.install.fabric_meta + "/v2/versions/loader/1.20.2").hits(), 0) << "no loader, no lookup";
}

// Two dots inside a name are no step up: a file path, an override and the custom name holding them
// are installed as they are.
TEST_F(ModpackInstall, DotsInsideNamesAreNoParentStep) {
    Json index = real_index();
    index["dependencies"].erase("fabric-loader");
    const std::string body = "dotted config";
    fakes.files.serve("/cdn/a..b.toml", body);
    index["files"] = Json::array({{{"path", "config/a..b.toml"},
                                   {"downloads", {fakes.files.url("/cdn/a..b.toml")}},
                                   {"hashes", {{"sha1", sha1_of(body)}}}}});
    auto got = install(modrinth_pack(index, ZipBuilder().add("overrides/config/c..d.txt", "override")), "Pack..2");
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, "Pack..2");
    EXPECT_EQ(read_file(version_dir("Pack..2") / "config" / "a..b.toml"), body);
    EXPECT_EQ(read_file(version_dir("Pack..2") / "config" / "c..d.txt"), "override");
    EXPECT_EQ(installed_versions(), std::vector<std::string>{"Pack..2:vanilla"});
}

TEST_F(ModpackInstall, AnExistingVersionIsNeverWrittenIntoOrMoved) {
    write_file(version_dir("1.20.2") / "saves" / "world" / "level.dat", "the user's world");
    write_file(version_dir("Taken") / "Taken.json", "{}");
    auto path = modrinth_pack(real_index());
    struct Case {
        std::string custom;
        std::string message;
    };
    const Case cases[] = {
        {"", "名称 1.20.2 已存在"},
        {" 1.20.2 ", "名称 1.20.2 已存在"},
        {"Taken", "名称 Taken 已存在"},
        {"a/b", "名称不能包含 / \\ : 字符"},
        {"a:b", "名称不能包含 / \\ : 字符"},
        {"..", "名称不能包含 / \\ : 字符"},
        {".", "名称不能包含 / \\ : 字符"},
        {"a\tb", "名称不合法: \"a\\tb\""},
    };
    for (const auto& c : cases) {
        auto got = install(path, c.custom);
        ASSERT_FALSE(got) << c.custom;
        EXPECT_EQ(got.error().message, c.message) << c.custom;
    }
    EXPECT_EQ(game_requests(), 0u);
    EXPECT_EQ(fakes.files.request_count(), 0u);
    EXPECT_EQ(read_file(version_dir("1.20.2") / "saves" / "world" / "level.dat"), "the user's world");
    EXPECT_EQ(names_in(home.game_dir() / "versions"), (std::vector<std::string>{"1.20.2", "Taken"}));
}

TEST_F(ModpackInstall, ABadFileListIsRefusedBeforeAnythingIsInstalled) {
    auto with_file = [&](Json file) {
        Json index = real_index();
        index["files"].push_back(std::move(file));
        return index;
    };
    const std::string url = fakes.files.url("/cdn/x.jar");
    struct Case {
        const char* name;
        Json index;
        std::string message;
    };
    const Case cases[] = {
        {"a parent step", with_file({{"path", "../../x.jar"}, {"downloads", {url}}}),
         "整合包文件路径不安全（会写到版本目录之外）: \"../../x.jar\""},
        {"an absolute path", with_file({{"path", "/etc/x.jar"}, {"downloads", {url}}}),
         "整合包文件路径不安全（会写到版本目录之外）: \"/etc/x.jar\""},
        {"a path listed twice", with_file({{"path", "mods/./NoChatReports-FABRIC-1.20.2-v2.3.1.jar"}, {"downloads", {url}}}),
         "整合包重复列出了文件: \"mods/./NoChatReports-FABRIC-1.20.2-v2.3.1.jar\""},
        {"no path", with_file({{"downloads", {url}}}), "文件缺少 path 字段"},
        {"only numbers and empty addresses", with_file({{"path", "mods/x.jar"}, {"downloads", {1, ""}}}), "模组文件 mods/x.jar 缺少下载地址"},
        {"an address that is a local file", with_file({{"path", "mods/x.jar"}, {"downloads", {"file:///etc/passwd"}}}),
         "模组文件 mods/x.jar 的下载地址不是 http 或 https 地址: \"file:///etc/passwd\""},
        {"no game version", Json{{"files", Json::array()}}, "整合包未声明 Minecraft 版本"},
        {"a game version that is no plain name", Json{{"dependencies", {{"minecraft", "../1.20.2"}}}},
         "整合包声明的 Minecraft 版本不合法: \"../1.20.2\""},
    };
    for (const auto& c : cases) {
        auto got = install(modrinth_pack(c.index));
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error().message, c.message) << c.name;
    }
    // Overrides are checked before anything is installed too.
    auto link = install(modrinth_pack(real_index(), ZipBuilder().add_symlink("overrides/evil", "/etc")));
    ASSERT_FALSE(link);
    EXPECT_EQ(link.error().message, "整合包中的条目是链接，已拒绝: \"overrides/evil\"");
    EXPECT_EQ(game_requests(), 0u);
    EXPECT_FALSE(fs::exists(home.game_dir() / "versions"));
}

TEST_F(ModpackInstall, AFailureAfterTheInstallationBeganLeavesNoVersion) {
    struct Case {
        const char* name;
        std::function<fs::path()> prepare;
        std::string message_start;
    };
    const Case cases[] = {
        {"a file whose bytes do not match",
         [&] {
             Json index = real_index();
             fakes.files.serve(url_path(index["files"][2]["downloads"][0]), "tampered");
             return modrinth_pack(index);
         },
         "下载模组文件 mods/fabric-1.20.2-optionsprofiles-v1.1.jar 失败: 模组文件 SHA1 校验失败"},
        {"the game version cannot be installed",
         [&] {
             Json index = real_index();
             index["dependencies"]["minecraft"] = "1.99";
             index["dependencies"].erase("fabric-loader");
             return modrinth_pack(index);
         },
         "安装游戏版本失败: "},
    };
    for (const auto& c : cases) {
        auto got = install(c.prepare(), "Named");
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error().message.rfind(c.message_start, 0), 0u) << c.name << ": " << got.error().message;
        EXPECT_TRUE(installed_versions().empty()) << c.name;
        EXPECT_TRUE(names_in(home.game_dir() / "versions").empty()) << c.name;
    }
    // Overrides that inflate past the limit show it only while they are copied, after the installation.
    auto bomb = modrinth_pack(real_index(), ZipBuilder().add("overrides/zeros", std::string(3u << 20, '\0')));
    const auto requests_before = game_requests();
    auto inflated = content::install_modpack(services(), bomb, "Named", {.max_unpacked_bytes = 1u << 20});
    ASSERT_FALSE(inflated);
    EXPECT_EQ(inflated.error().message, "整合包过大: 解压后超过 1 MiB");
    EXPECT_GT(game_requests(), requests_before) << "refused only once the version was installed";
    EXPECT_TRUE(names_in(home.game_dir() / "versions").empty());
}

TEST_F(ModpackInstall, ARealCurseForgeManifestIsLookedUpAndItsFilesFetched) {
    curseforge_keys.variable = content::KeyVariable{"CURSEFORGE_API_KEY", "key"};
    Json manifest = real_answer("3-modpacks/curseforge-forge-1.12.2-enigmatica2expert/manifest.json");
    // The game version the fakes serve, without a loader (the loader installers have tests of their own).
    manifest["minecraft"] = {{"version", "1.20.2"}, {"modLoaders", Json::array()}};
    manifest["overrides"] = "extra";
    Json records = Json::array();
    std::size_t expected = 0;
    for (const auto& file : manifest["files"]) {
        const std::uint64_t id = file["fileID"];
        if (records.size() == 1) {
            records.push_back(Json{{"id", id}, {"fileName", ""}});  // no name: passed over
            continue;
        }
        const std::string name = fmt::format("mod-{}.jar", id);
        const std::string body = "cf " + name;
        const std::string digits = std::to_string(id);
        std::string tail = digits.substr(4);
        tail.erase(0, tail.find_first_not_of('0'));
        // Every other record without its own address: fetched from the edge host.
        const bool edge = records.size() % 2 == 0;
        const std::string path = edge ? fmt::format("/edge/files/{}/{}/{}", digits.substr(0, 4), tail.empty() ? "0" : tail, name)
                                      : "/cf/" + name;
        records.push_back(fakes.curseforge_file(id, name, edge ? "" : fakes.host_file(path, body), body));
        if (edge) fakes.files.serve(path, body);
        ++expected;
    }
    fakes.curseforge_file_lookup(records);
    std::map<std::uint64_t, std::uint64_t> classes;
    for (const auto& file : manifest["files"]) classes[file["projectID"].get<std::uint64_t>()] = 6;
    fakes.curseforge_projects(classes);
    auto path = pack(ZipBuilder().add("manifest.json", dump_pretty(manifest)).add("extra/options.txt", "opts"), "cf.zip");

    auto got = install(path);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, "1.20.2");
    auto lookup = fakes.api.requests_to("/curseforge/v1/mods/files").at(0);
    auto sent = parse_json(lookup.body);
    ASSERT_TRUE(sent);
    ASSERT_EQ((*sent)["fileIds"].size(), 249u);
    EXPECT_EQ((*sent)["fileIds"][0], 3330934);
    EXPECT_EQ(names_in(version_dir("1.20.2") / "mods").size(), expected);
    EXPECT_EQ(read_file(version_dir("1.20.2") / "options.txt"), "opts");
    auto stages = own_stages();
    // One event per fetched file, in the list's order; the record without a name has none.
    ASSERT_EQ(stages.size(), expected + 4);
    EXPECT_EQ(stages[0], "读取整合包信息|0");
    EXPECT_EQ(stages[1], "查询整合包文件|0");
    EXPECT_EQ(stages[2], "下载整合包模组 (1/249)|100");
    EXPECT_EQ(stages[3], "下载整合包模组 (3/249)|100");
    EXPECT_EQ(stages[expected + 1], "下载整合包模组 (249/249)|100");
}

TEST_F(ModpackInstall, CurseForgePacksFailClearly) {
    curseforge_keys.variable = content::KeyVariable{"CURSEFORGE_API_KEY", "key"};
    Json manifest{{"minecraft", {{"version", "1.20.2"}}}, {"files", Json::array()}};
    auto empty = install(pack(ZipBuilder().add("manifest.json", dump_compact(manifest)), "empty.zip"));
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message, "整合包文件列表为空");

    manifest["files"] = Json::array({Json{{"fileID", 1}}});
    fakes.curseforge_file_lookup(Json::array({fakes.curseforge_file(1, "../x.jar", "https://x/x.jar", "x")}));
    auto unsafe = install(pack(ZipBuilder().add("manifest.json", dump_compact(manifest)), "unsafe.zip"));
    ASSERT_FALSE(unsafe);
    EXPECT_EQ(unsafe.error().message, "整合包文件名不合法: \"../x.jar\"");

    fakes.api.on("POST", "/curseforge/v1/mods/files", [](const HttpRequest&) { return HttpResponse::status_only(500); });
    auto down = install(pack(ZipBuilder().add("manifest.json", dump_compact(manifest)), "down.zip"));
    ASSERT_FALSE(down);
    EXPECT_EQ(down.error().message, "查询整合包文件失败: 官方 API HTTP 500 Internal Server Error");
    EXPECT_EQ(game_requests(), 0u) << "all of it known before the game version is installed";
}

}  // namespace
}  // namespace orvel::testing

namespace orvel::testing {
namespace {

class ModpackClientRules : public ModpackInstall {};

TEST_F(ModpackClientRules, AQuiltPackInstallsTheQuiltLoader) {
    endpoints.content.quilt_meta = endpoints.install.quilt_meta;
    loaders.publish_quilt("1.20.2", "0.26.0");
    loaders.publish_quilt_versions("1.20.2", {"0.26.1", "0.26.0"});
    Json index = real_index();
    index["dependencies"] = {{"minecraft", "1.20.2"}, {"quilt-loader", "0.26.0"}};
    auto got = install(modrinth_pack(index), "Quilt Pack");
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(installed_versions(), std::vector<std::string>{"Quilt Pack:quilt"});
    auto document = parse_json(read_file(version_dir("Quilt Pack") / "Quilt Pack.json"));
    ASSERT_TRUE(document);
    EXPECT_EQ((*document)["mainClass"], "org.quiltmc.loader.impl.launch.knot.KnotClient");
    EXPECT_EQ((*document)["clientVersion"], "1.20.2") << "the game version stays known under the pack's name";
}

TEST_F(ModpackClientRules, ServerOnlyFilesAreSkippedAndClientOverridesGoLast) {
    Json index = real_index();
    const std::string server_only = fakes.files.url("/cdn/server-only.jar");
    RouteHandle server_route = fakes.files.serve("/cdn/server-only.jar", "");
    server_route.fail_with(404);
    index["files"].push_back({{"path", "mods/server-only.jar"},
                              {"hashes", {{"sha1", sha1_of("x")}}},
                              {"env", {{"client", "unsupported"}, {"server", "required"}}},
                              {"downloads", Json::array({server_only})}});
    auto path = pack(ZipBuilder()
                         .add("modrinth.index.json", dump_pretty(index))
                         .add("overrides/config/pack.txt", "common")
                         .add("overrides/config/only-common.txt", "c")
                         .add("client-overrides/config/pack.txt", "client")
                         .add("server-overrides/config/server.txt", "s"));
    auto got = install(path, "Client");
    ASSERT_TRUE(got) << got.error().message;
    const fs::path dir = version_dir("Client");
    EXPECT_FALSE(fs::exists(dir / "mods/server-only.jar"));
    EXPECT_EQ(server_route.hits(), 0);
    EXPECT_EQ(read_file(dir / "config/pack.txt"), "client");
    EXPECT_EQ(read_file(dir / "config/only-common.txt"), "c");
    EXPECT_FALSE(fs::exists(dir / "config/server.txt"));
    EXPECT_EQ(own_stages()[1], "下载整合包模组 (1/8)|100") << "the skipped file is not counted";
}

// The CurseForge manifest of a real pack cut to three files: a mod, an optional mod and a resource pack.
struct CurseForgeCase {
    Json manifest;
    Json records = Json::array();
};

class CurseForgeRules : public ModpackInstall {
protected:
    CurseForgeRules() { curseforge_keys.variable = content::KeyVariable{"CURSEFORGE_API_KEY", "key"}; }
    CurseForgeCase three() {
        CurseForgeCase c;
        c.manifest = real_answer("3-modpacks/curseforge-forge-1.12.2-enigmatica2expert/manifest.json");
        c.manifest["minecraft"] = {{"version", "1.20.2"}, {"modLoaders", Json::array()}};
        Json files = Json::array();
        for (int i = 0; i < 3; ++i) files.push_back(c.manifest["files"][i]);
        files[1]["required"] = false;
        c.manifest["files"] = files;
        std::map<std::uint64_t, std::uint64_t> classes;
        for (int i = 0; i < 3; ++i) {
            const std::uint64_t project = files[i]["projectID"], id = files[i]["fileID"];
            const std::string name = fmt::format("file-{}.{}", id, i == 2 ? "zip" : "jar");
            Json record = fakes.curseforge_file(id, name, fakes.host_file("/cf/" + name, name), name);
            record["modId"] = project;
            c.records.push_back(record);
            classes[project] = i == 2 ? 12 : 6;
        }
        fakes.curseforge_projects(classes);
        return c;
    }
    fs::path cf_pack(const CurseForgeCase& c) {
        // Like the service, the lookup answers only the records it has among those asked for.
        fakes.curseforge_file_lookup(c.records);
        return pack(ZipBuilder().add("manifest.json", dump_pretty(c.manifest)), "cf.zip");
    }
};

TEST_F(CurseForgeRules, ResourcePacksAndOptionalModsGoWhereTheFormatSays) {
    auto c = three();
    auto got = install(cf_pack(c), "CF");
    ASSERT_TRUE(got) << got.error().message;
    const fs::path dir = version_dir("CF");
    const std::string first = c.records[0]["fileName"], optional = c.records[1]["fileName"], pack = c.records[2]["fileName"];
    EXPECT_EQ(names_in(dir / "mods"), (std::vector<std::string>{optional + ".disabled", first}));
    EXPECT_EQ(names_in(dir / "resourcepacks"), std::vector<std::string>{pack});
    auto projects = parse_json(fakes.api.requests_to("/curseforge/v1/mods").at(0).body);
    ASSERT_TRUE(projects);
    EXPECT_EQ((*projects)["modIds"].size(), 3u);
}

TEST_F(CurseForgeRules, FilesTheLookupLeftOutAreNamedBeforeAnythingIsInstalled) {
    auto c = three();
    const Json left_out = c.records[1];
    c.records.erase(1);
    auto got = install(cf_pack(c), "CF");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, fmt::format("CurseForge 未找到整合包中的 1 个文件，无法安装: 项目 {} 的文件 {}",
                                               c.manifest["files"][1]["projectID"].get<std::uint64_t>(),
                                               left_out["id"].get<std::uint64_t>()));
    EXPECT_EQ(game_requests(), 0u);
    EXPECT_FALSE(fs::exists(home.game_dir() / "versions")) << "the folders this install made are gone again";
}

TEST_F(CurseForgeRules, EveryUnfetchableFileIsNamedWithItsProject) {
    auto c = three();
    for (int i : {0, 2}) c.records[i]["downloadUrl"] = fakes.files.url("/cf/missing-" + std::to_string(i));
    auto got = install(cf_pack(c), "CF");
    ASSERT_FALSE(got);
    const std::string& message = got.error().message;
    EXPECT_EQ(message.rfind("有 2 个整合包文件无法下载，请手动下载:\n", 0), 0u) << message;
    for (int i : {0, 2}) {
        EXPECT_NE(message.find(fmt::format("{}（CurseForge 项目 {}）", c.records[i]["fileName"].get<std::string>(),
                                           c.records[i]["modId"].get<std::uint64_t>())),
                  std::string::npos)
            << message;
    }
    EXPECT_TRUE(installed_versions().empty());
}

TEST_F(ModpackClientRules, ACancelStopsThePackFilesAndUndoesTheInstall) {
    Json index = real_index();
    fakes.files.serve("/cdn/slow.jar", "slow bytes").delay(std::chrono::seconds(5));
    index["files"][0]["downloads"] = Json::array({fakes.files.url("/cdn/slow.jar")});
    index["files"][0]["hashes"]["sha1"] = sha1_of("slow bytes");
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        while (events.payloads("download-progress").empty() ||
               events.payloads("download-progress").back()["stage"] != "下载完成")
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        state.cancel_flag().store(true);
    });
    const auto started = std::chrono::steady_clock::now();
    auto got = install(modrinth_pack(index), "Cancelled");
    canceller.join();
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().message.find("取消"), std::string::npos) << got.error().message;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4)) << "the transfer in flight stopped";
    EXPECT_TRUE(installed_versions().empty());
}

TEST_F(ModpackClientRules, ACancelDuringTheLookupsEndsBeforeTheGameIsInstalled) {
    fakes.meta.serve_json("/fabric/v2/versions/loader/1.20.2", Json::array({{{"loader", {{"version", "0.14.24"}}}}}))
        .delay(std::chrono::milliseconds(400));
    endpoints.content.fabric_meta = fakes.meta.url("/fabric");
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        state.cancel_flag().store(true);
    });
    auto got = install(modrinth_pack(real_index()), "Early");
    canceller.join();
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().message.find("取消"), std::string::npos) << got.error().message;
    EXPECT_EQ(game_requests(), 0u);
    EXPECT_FALSE(fs::exists(version_dir("Early")));
}

}  // namespace
}  // namespace orvel::testing
