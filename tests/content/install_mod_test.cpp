// Installing a mod with its required dependencies (depth first, each once, never stopping the
// install), the fit check before anything is downloaded, and installing packs.
#include <gtest/gtest.h>

#include "content/mod_identity.h"
#include "content/mod_install.h"
#include "content_fixture.h"
#include "support/zip_builder.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;

class InstallMod : public ContentFixture {
protected:
    const std::string version = "Fabric Pack";  // a folder name that is not a game version

    void SetUp() override {
        ContentFixture::SetUp();
        if (!IsSkipped()) install_version(version, "fabric", "1.20.1");
    }

    // A Modrinth project with one version whose file is hosted on the primary origin.
    void project(const std::string& id, const std::vector<FakeDependency>& deps = {}) {
        const std::string file = id + ".jar";
        fakes.modrinth_versions(id, Json::array({fakes.modrinth_version(
                                        file, fakes.host_file("/cdn/" + file, "content of " + id), "content of " + id, deps)}));
    }
    // The projects resolved, in order.
    std::vector<std::string> resolved() const {
        std::vector<std::string> out;
        for (const auto& r : fakes.api.requests()) {
            const std::string prefix = "/modrinth/v2/project/";
            if (r.path.rfind(prefix, 0) == 0) out.push_back(r.path.substr(prefix.size(), r.path.size() - prefix.size() - 8));
        }
        return out;
    }
    std::filesystem::path mods() const { return version_dir(version) / "mods"; }
};

TEST_F(InstallMod, DependenciesAreWalkedDepthFirstOnceEachAndFailuresAreSkipped) {
    project("M", {{"A"}, {"B"}});
    project("A", {{"C"}, {"D"}});
    project("D", {{"M"}, {"B"}});  // back to the mod itself, and to B before B's own turn
    fakes.api.serve("/modrinth/v2/project/C/version", "").fail_with(404);
    project("B");
    const auto said = diagnostics.from_now();

    auto got = content::install_mod(services(), "M", version, "modrinth");
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->file_name, "M.jar");
    EXPECT_EQ(got->dependencies, (std::vector<std::string>{"A.jar", "D.jar", "B.jar"}));
    EXPECT_EQ(resolved(), (std::vector<std::string>{"M", "A", "D", "B", "C"}));
    EXPECT_EQ(names_in(mods()), (std::vector<std::string>{"A.jar", "B.jar", "D.jar", "M.jar"}));
    EXPECT_EQ(read_file(mods() / "D.jar"), "content of D");
    EXPECT_NE(said.text().find("依赖 C 解析失败，跳过: 查询模组版本失败: HTTP 404 Not Found"), std::string::npos) << said.text();
    // The game version asked for is the one the version's document records, never its folder name.
    for (const auto& r : fakes.api.requests())
        EXPECT_NE(r.target.find("game_versions=%5B%221.20.1%22%5D"), std::string::npos) << r.target;
}

TEST_F(InstallMod, PresentOrFailingDependenciesAreNotListedButTheirOwnAreWalked) {
    project("M", {{"P"}, {"F"}});
    project("P", {{"E1"}});
    project("F", {{"E2"}});
    project("E1");
    project("E2");
    write_file(mods() / "P.jar", "installed earlier");
    write_file(mods() / "M.jar", "an older M");
    fakes.files.serve("/cdn/F.jar", "").fail_with(500);
    const auto said = diagnostics.from_now();

    auto got = content::install_mod(services(), "M", version, "modrinth");
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->dependencies, (std::vector<std::string>{"E1.jar", "E2.jar"}));
    EXPECT_EQ(read_file(mods() / "P.jar"), "installed earlier");
    EXPECT_EQ(read_file(mods() / "M.jar"), "content of M") << "the chosen mod is replaced";
    EXPECT_NE(said.text().find("依赖模组已存在，跳过: P.jar"), std::string::npos);
    EXPECT_NE(said.text().find("依赖模组 F.jar 下载失败，跳过: "), std::string::npos);
}

TEST_F(InstallMod, CurseForgeDependenciesResolveOnCurseForge) {
    curseforge_keys.variable = content::KeyVariable{"CURSEFORGE_API_KEY", "key"};
    fakes.curseforge_files("10", Json::array({fakes.curseforge_file(100, "main.jar", fakes.host_file("/edge/main.jar", "MAIN"),
                                                                    "MAIN", {20})}));
    fakes.curseforge_files("20", Json::array({fakes.curseforge_file(200, "lib.jar", fakes.host_file("/edge/lib.jar", "LIB"), "LIB")}));
    auto got = content::install_mod(services(), "10", version, "curseforge");
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->dependencies, std::vector<std::string>{"lib.jar"});
    EXPECT_EQ(read_file(mods() / "lib.jar"), "LIB");
}

TEST_F(InstallMod, RefusedBeforeAnyRequest) {
    install_version("1.20.1", "vanilla");
    struct Case {
        std::string version;
        std::string message;
    };
    const Case cases[] = {
        {"1.20.1", "版本 1.20.1 没有安装模组加载器，原版无法加载模组"},
        {"..", "名称不合法: \"..\""},
        {"a/b", "名称不合法: \"a/b\""},
        {"a\nb", "名称不合法: \"a\\nb\""},
        {"absent", "读取版本 json 失败: No such file or directory"},
    };
    for (const auto& c : cases) {
        auto installed = content::install_mod(services(), "M", c.version, "modrinth");
        ASSERT_FALSE(installed) << c.version;
        EXPECT_EQ(installed.error().message, c.message);
        auto checked = content::check_mod_support(services(), "M", c.version, "modrinth");
        if (c.version == "1.20.1") {
            ASSERT_TRUE(checked);
            EXPECT_FALSE(checked->supported);
            EXPECT_EQ(content::to_json(*checked).dump(), Json({{"supported", false}, {"reason", c.message}, {"dependencies", Json::array()}}).dump());
        } else {
            ASSERT_FALSE(checked) << c.version;
            EXPECT_EQ(checked.error().message, c.message);
        }
    }
    write_file(version_dir("broken") / "broken.json", "{");
    EXPECT_EQ(content::install_mod(services(), "M", "broken", "modrinth").error().message.rfind("解析版本 json 失败: ", 0), 0u);
    EXPECT_EQ(fakes.api.request_count(), 0u);
}

TEST_F(InstallMod, TheFitCheckNamesTheDirectDependenciesModrinthFirst) {
    curseforge_keys.variable = content::KeyVariable{"CURSEFORGE_API_KEY", "key"};
    Json version_json = fakes.modrinth_version("M.jar", "https://x/M.jar", "M", {{"A"}, {"B"}});
    version_json["dependencies"] = Json::array({Json{{"project_id", "A"}, {"dependency_type", "required"}},
                                                Json{{"project_id", "B"}, {"dependency_type", "required"}}});
    fakes.modrinth_versions("M", Json::array({version_json}));
    fakes.modrinth_titles({{"B", "Bee"}, {"A", "Ay"}});  // the service's order decides
    auto got = content::check_mod_support(services(), "M", version, "modrinth");
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(content::to_json(*got).dump(), Json({{"supported", true}, {"reason", nullptr}, {"dependencies", {"Bee", "Ay"}}}).dump());
    auto ids = fakes.api.requests_to("/modrinth/v2/projects").at(0).target;
    EXPECT_EQ(ids, "/modrinth/v2/projects?ids=%5B%22A%22%2C%22B%22%5D");
    EXPECT_EQ(fakes.files.request_count(), 0u) << "nothing is downloaded";

    // CurseForge ids that are numbers go into one POST; the others are left out.
    fakes.curseforge_files("5", Json::array({fakes.curseforge_file(1, "five.jar", "https://x/5.jar", "5", {7, 8})}));
    fakes.curseforge_lookup("/v1/mods", [](const std::vector<std::int64_t>&) {
        return Json::array({Json{{"name", "Seven"}}, Json{{"name", 8}}, Json{{"name", "Eight"}}});
    });
    auto cf = content::check_mod_support(services(), "5", version, "curseforge");
    ASSERT_TRUE(cf) << cf.error().message;
    EXPECT_EQ(cf->dependencies, (std::vector<std::string>{"Seven", "Eight"}));
    EXPECT_EQ(fakes.api.requests_to("/curseforge/v1/mods").at(0).body, R"({"modIds":[7,8]})");
    EXPECT_EQ(fakes.api.requests_to("/modrinth/v2/projects").size(), 1u) << "no Modrinth lookup for CurseForge-only names";
}

TEST_F(InstallMod, AFailingNameLookupOnlyShortensTheList) {
    fakes.modrinth_versions("M", Json::array({fakes.modrinth_version("M.jar", "https://x/M.jar", "M", {{"A"}})}));
    fakes.api.serve("/modrinth/v2/projects", "[]").delay(std::chrono::seconds(2));
    timings.content.service_total = std::chrono::milliseconds(500);
    auto got = content::check_mod_support(services(), "M", version, "modrinth");
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_TRUE(got->supported);
    EXPECT_TRUE(got->dependencies.empty());

    fakes.modrinth_versions("N", Json::array());
    auto unsupported = content::check_mod_support(services(), "N", version, "modrinth");
    ASSERT_TRUE(unsupported);
    EXPECT_EQ(unsupported->reason, "该模组没有适配 fabric 1.20.1 的版本");
}

// Jars shaped as the loaders read them, built here: a Fabric mod's fabric.mod.json and a Forge mod's
// META-INF/mods.toml, whose dependency tables name other mods by modId too.
std::string fabric_jar(const std::string& id, const std::string& version) {
    return ZipBuilder()
        .add("fabric.mod.json", dump_pretty(Json{{"schemaVersion", 1}, {"id", id}, {"version", version},
                                                  {"environment", "*"}, {"depends", {{"fabricloader", ">=0.14"}}}}))
        .add("net/example/" + id + "/Mod.class", "class " + version)
        .bytes();
}

std::string forge_jar(const std::string& mod_id, const std::string& version) {
    const std::string toml = "modLoader=\"javafml\"\nloaderVersion=\"[47,)\"\nlicense=\"MIT\"\n\n[[mods]]\nmodId=\"" + mod_id +
                             "\"\nversion=\"" + version + "\"\ndisplayName=\"" + mod_id +
                             "\"\n\n[[dependencies." + mod_id + "]]\n    modId=\"forge\"\n    mandatory=true\n"
                             "    versionRange=\"[47,)\"\n    ordering=\"NONE\"\n    side=\"BOTH\"\n";
    return ZipBuilder().add("META-INF/mods.toml", toml).add("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n").bytes();
}

TEST(ModIdentity, TheIdsTheLoadersRead) {
    TempDir dir;
    const auto jar = [&](const std::string& name, const ZipBuilder& zip) { return zip.write(dir.path() / name); };
    EXPECT_EQ(content::mod_ids_in_jar(dir.path() / "a.jar").size(), 0u) << "no file";
    TempDir jars;
    write_file(jars.path() / "fabric.jar", fabric_jar("sodium", "0.5.3"));
    write_file(jars.path() / "forge.jar", forge_jar("jei", "15.2"));
    EXPECT_EQ(content::mod_ids_in_jar(jars.path() / "fabric.jar"), (std::set<std::string>{"sodium"}));
    EXPECT_EQ(content::mod_ids_in_jar(jars.path() / "forge.jar"), (std::set<std::string>{"jei"}))
        << "the dependency table's modId names another mod";
    const auto quilt = jar("quilt.jar", ZipBuilder().add("quilt.mod.json", R"({"schema_version":1,"quilt_loader":{"group":"org.example","id":"qmod","version":"1.0"}})"));
    EXPECT_EQ(content::mod_ids_in_jar(quilt), (std::set<std::string>{"qmod"}));
    const auto neo = jar("neo.jar", ZipBuilder().add("META-INF/neoforge.mods.toml", "[[mods]]\nmodId = 'neomod'\n[[mods]]\n  modId=\"second\"\n"));
    EXPECT_EQ(content::mod_ids_in_jar(neo), (std::set<std::string>{"neomod", "second"}));
    write_file(jars.path() / "not-a-zip.jar", "plain text");
    EXPECT_TRUE(content::mod_ids_in_jar(jars.path() / "not-a-zip.jar").empty());
}

TEST_F(InstallMod, AnotherReleaseOfTheModIsReplacedAndStaysSwitchedOff) {
    write_file(mods() / "sodium-fabric-0.5.3.jar.disabled", fabric_jar("sodium", "0.5.3"));
    write_file(mods() / "other.jar", fabric_jar("lithium", "0.11"));
    const std::string fresh = fabric_jar("sodium", "0.5.8");
    fakes.modrinth_versions("S", Json::array({fakes.modrinth_version("sodium-fabric-0.5.8.jar",
                                                                    fakes.host_file("/cdn/sodium-0.5.8.jar", fresh), fresh)}));
    auto got = content::install_mod(services(), "S", version, "modrinth");
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(names_in(mods()), (std::vector<std::string>{"other.jar", "sodium-fabric-0.5.8.jar.disabled"}));
    EXPECT_EQ(read_file(mods() / "sodium-fabric-0.5.8.jar.disabled"), fresh);

    // A new release that fails its check leaves the older one in place.
    write_file(mods() / "sodium-fabric-0.5.8.jar.disabled", fabric_jar("sodium", "0.5.8"));
    fakes.modrinth_versions("T", Json::array({fakes.modrinth_version("sodium-fabric-0.6.0.jar",
                                                                    fakes.host_file("/cdn/bad.jar", "tampered"), "expected")}));
    EXPECT_FALSE(content::install_mod(services(), "T", version, "modrinth"));
    EXPECT_EQ(names_in(mods()), (std::vector<std::string>{"other.jar", "sodium-fabric-0.5.8.jar.disabled", "sodium-fabric-0.6.0.jar.bad"}));
}

TEST_F(InstallMod, ADependencyPresentInAnyReleaseIsNotInstalledAgain) {
    install_version("Forge Pack", "forge", "1.20.1");
    const auto forge_mods = version_dir("Forge Pack") / "mods";
    // jei in another release, and a file without metadata that the hash lookup knows as project C.
    write_file(forge_mods / "jei-1.20.1-forge-15.2.0.27.jar", forge_jar("jei", "15.2.0.27"));
    const std::string unnamed = "bytes Modrinth knows";
    write_file(forge_mods / "renamed-by-hand.jar.disabled", unnamed);
    fakes.modrinth_hashes({{sha1_of(unnamed), "C"}});
    const std::string main = forge_jar("mainmod", "1.0"), jei = forge_jar("jei", "15.3.0.4"), c = forge_jar("cmod", "2.0");
    fakes.modrinth_versions("M", Json::array({fakes.modrinth_version("mainmod.jar", fakes.host_file("/cdn/mainmod.jar", main), main,
                                                                    {{"J"}, {"C"}})}));
    fakes.modrinth_versions("J", Json::array({fakes.modrinth_version("jei-1.20.1-forge-15.3.0.4.jar",
                                                                    fakes.host_file("/cdn/jei.jar", jei), jei)}));
    RouteHandle c_file = fakes.files.serve("/cdn/cmod.jar", c);
    fakes.modrinth_versions("C", Json::array({fakes.modrinth_version("cmod-2.0.jar", fakes.files.url("/cdn/cmod.jar"), c)}));

    auto got = content::install_mod(services(), "M", "Forge Pack", "modrinth");
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_TRUE(got->dependencies.empty());
    EXPECT_EQ(names_in(forge_mods), (std::vector<std::string>{"jei-1.20.1-forge-15.2.0.27.jar", "mainmod.jar",
                                                               "renamed-by-hand.jar.disabled"}));
    EXPECT_EQ(c_file.hits(), 0) << "known by its project: not even fetched";
    EXPECT_FALSE(fs::exists(version_dir("Forge Pack") / "downloads" / "mod-staging"));
    auto lookup = fakes.api.requests_to("/modrinth/v2/version_files");
    ASSERT_EQ(lookup.size(), 1u);
    EXPECT_EQ(parse_json(lookup[0].body)->at("hashes").size(), 2u);
}

TEST_F(InstallMod, PacksGoIntoTheirFolderAndReplaceTheSameFile) {
    for (auto [kind, folder] : {std::pair{content::PackKind::resource, "resourcepacks"}, {content::PackKind::shader, "shaderpacks"}}) {
        fakes.modrinth_versions("pk", Json::array({fakes.modrinth_version("pk.zip", fakes.host_file("/cdn/pk.zip", "PK"), "PK")}));
        for (int round = 0; round < 2; ++round) {
            auto got = content::install_pack(services(), kind, "pk", version);
            ASSERT_TRUE(got) << got.error().message;
            EXPECT_EQ(content::to_json(*got).dump(), R"({"fileName":"pk.zip","dependencies":[]})");
        }
        EXPECT_EQ(names_in(version_dir(version) / folder), std::vector<std::string>{"pk.zip"});
    }
    auto missing = content::install_pack(services(), content::PackKind::shader, "pk", "nowhere");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "版本 nowhere 不存在");
    const auto before = fakes.api.request_count();
    EXPECT_FALSE(content::install_pack(services(), content::PackKind::shader, "pk", ".."));
    EXPECT_EQ(fakes.api.request_count(), before);
}

}  // namespace
}  // namespace orvel::testing
