// Which file of a project is chosen, with its addresses and dependencies, on Modrinth and CurseForge,
// for mods and for packs; every way a resolution fails.
#include <gtest/gtest.h>

#include "content/mod_resolve.h"
#include "content/modrinth_client.h"
#include "content/search.h"
#include "content_fixture.h"
#include "core/utilities.h"

namespace orvel::testing {
namespace {

using content::ModDependency;
using content::PackKind;

class Resolve : public ContentFixture {
protected:
    http::Client client = *content::modrinth_client(timings.content);
    content::CurseForgeKeys keys{state, content::KeyVariable{"CURSEFORGE_API_KEY", "key"}};
    content::ResolveServices resolve{client, endpoints.content, keys};

    Result<content::ResolvedMod> modrinth(const Json& versions, Loader loader = Loader::fabric) {
        fakes.modrinth_versions("proj", versions);
        return content::resolve_mod_files(resolve, "proj", "1.20.1", loader, "modrinth");
    }
    Result<content::ResolvedMod> curseforge(const Json& records, Loader loader = Loader::forge) {
        fakes.curseforge_files("238222", records);
        return content::resolve_mod_files(resolve, "238222", "1.20.1", loader, "curseforge");
    }
    Json version_with_files(Json files) {
        Json v = fakes.modrinth_version("x.jar", "u", "x");
        v["files"] = std::move(files);
        return v;
    }
};

TEST_F(Resolve, ModrinthIsAskedForTheLoaderAndTheVersionAsArrays) {
    auto got = modrinth(Json::array({fakes.modrinth_version("a.jar", fakes.files.url("/cdn/a.jar"), "A")}), Loader::quilt);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(fakes.api.requests().back().target, "/modrinth/v2/project/proj/version?loaders=" + url_encode(R"(["quilt"])") +
                                                      "&game_versions=" + url_encode(R"(["1.20.1"])"));
    // A text holding a quotation mark goes in unescaped and is percent-encoded with it.
    fakes.modrinth_versions("p\"q", Json::array());
    (void)content::resolve_mod_files(resolve, "p\"q", "1\"2", Loader::fabric, "other text is Modrinth");
    EXPECT_EQ(fakes.api.requests().back().target,
              "/modrinth/v2/project/p%22q/version?loaders=%5B%22fabric%22%5D&game_versions=%5B%221%222%22%5D");
}

TEST_F(Resolve, ModrinthTakesTheFirstVersionWithFilesAndItsPrimaryFile) {
    const std::string url = fakes.files.url("/cdn/data/b.jar");
    Json later = fakes.modrinth_version("b.jar", url, "BB", {{"dep-1"}, {"opt", "optional"}, {"", "required"}, {"dep-2"}});
    Json files = later["files"];
    Json other = files[0];
    other["primary"] = false;
    other["filename"] = "sources.jar";
    later["files"] = Json::array({other, files[0]});
    auto got = modrinth(Json::array({version_with_files(Json::array()), later}));
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->file_name, "b.jar");
    EXPECT_EQ(got->sha1, sha1_of("BB"));
    EXPECT_EQ(got->size, 2u);
    EXPECT_EQ(got->dependencies, (std::vector<ModDependency>{{"modrinth", "dep-1"}, {"modrinth", "dep-2"}}));
    ASSERT_EQ(got->urls.size(), 4u);
    const std::string alternate = fakes.files.url("/alt/data/b.jar");
    EXPECT_EQ(got->urls[0], url);
    EXPECT_EQ(got->urls[2], alternate);
    // Both stamped addresses carry the same time.
    const std::string stamp = got->urls[1].substr(url.size());
    EXPECT_EQ(stamp.rfind("?orvel=", 0), 0u);
    EXPECT_EQ(got->urls[3], alternate + stamp);

    // Without a primary flag the first file is taken.
    Json unflagged = fakes.modrinth_version("c.jar", fakes.files.url("/raw/c.jar"), "C");
    unflagged["files"][0].erase("primary");
    auto first = modrinth(Json::array({unflagged}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->urls[2], fakes.files.url("/alt/c.jar"));  // the raw origin moves to the alternate too
}

TEST_F(Resolve, AnAddressOnAnotherHostRepeatsItsTwoAddresses) {
    auto urls = content::modrinth_fallback_urls("https://elsewhere.example/x.jar", endpoints.content, 42);
    EXPECT_EQ(urls, (std::vector<std::string>{"https://elsewhere.example/x.jar", "https://elsewhere.example/x.jar?orvel=42",
                                              "https://elsewhere.example/x.jar", "https://elsewhere.example/x.jar?orvel=42"}));
}

TEST_F(Resolve, ModrinthFailures) {
    Json no_url = fakes.modrinth_version("a.jar", "", "A");
    Json unsafe = fakes.modrinth_version("../a.jar", "u", "A");
    Json nested = fakes.modrinth_version("sub/a.jar", "u", "A");
    Json good = fakes.modrinth_version("b.jar", "https://x/b.jar", "B");
    struct Case {
        const char* name;
        Json answer;
        std::string message;
    };
    const Case cases[] = {
        {"not an array", Json::object(), "无效的模组版本响应"},
        {"no version", Json::array(), "该模组没有适配 fabric 1.20.1 的版本"},
        {"an empty address, though a later version has one", Json::array({no_url, good}), "该模组版本没有可下载的文件"},
        {"a file name leaving the folder", Json::array({unsafe}), "该模组版本没有可下载的文件"},
        {"a file name with a folder", Json::array({nested}), "该模组版本没有可下载的文件"},
        {"no version has files", Json::array({version_with_files(Json::array())}), "该模组版本没有可下载的文件"},
    };
    for (const auto& c : cases) {
        auto got = modrinth(c.answer);
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error().message, c.message) << c.name;
    }
    fakes.api.serve("/modrinth/v2/project/proj/version", "").fail_with(404);
    EXPECT_EQ(content::resolve_mod_files(resolve, "proj", "1.20.1", Loader::fabric, "modrinth").error().message,
              "查询模组版本失败: HTTP 404 Not Found");
    fakes.api.serve("/modrinth/v2/project/proj/version", "nope");
    EXPECT_EQ(content::resolve_mod_files(resolve, "proj", "1.20.1", Loader::fabric, "modrinth").error().message.rfind("解析模组版本失败: ", 0),
              0u);
}

TEST_F(Resolve, CurseForgeTakesTheFirstRecord) {
    auto got = curseforge(Json::array({fakes.curseforge_file(8946029, "mclogs.jar", "https://edge.example/m.jar", "MM", {306612, 0}),
                                       fakes.curseforge_file(1, "other.jar", "", "O")}),
                          Loader::quilt);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(fakes.api.requests().back().target, "/curseforge/v1/mods/238222/files?gameVersion=1.20.1&modLoaderType=5&pageSize=50");
    EXPECT_EQ(got->file_name, "mclogs.jar");
    EXPECT_EQ(got->sha1, sha1_of("MM"));
    EXPECT_EQ(got->size, 2u);
    EXPECT_EQ(got->urls, std::vector<std::string>{"https://edge.example/m.jar"});
    EXPECT_EQ(got->dependencies, (std::vector<ModDependency>{{"curseforge", "306612"}, {"curseforge", "0"}}));

    // The service's number of each loader; a name that is none of the four has none.
    EXPECT_EQ(content::curseforge_loader_type(Loader::forge), 1);
    EXPECT_EQ(content::curseforge_loader_type(Loader::fabric), 4);
    EXPECT_EQ(content::curseforge_loader_type(Loader::neoforge), 6);
    EXPECT_EQ(content::curseforge_loader_type(parse_loader("liteloader")), 0);
}

TEST_F(Resolve, ACurseForgeFileWithoutAddressGetsTheEdgeAndMediaAddresses) {
    struct Case {
        std::uint64_t id;
        std::string path;
    };
    const Case cases[] = {{8946029, "/files/8946/29/f.jar"}, {4560000, "/files/4560/0/f.jar"}, {123, "/files/123/0/f.jar"}};
    for (const auto& c : cases) {
        Json record = fakes.curseforge_file(c.id, "f.jar", "", "F");
        record["hashes"] = Json::array({Json{{"algo", 2}, {"value", "md5"}}});
        auto got = curseforge(Json::array({record}));
        ASSERT_TRUE(got) << got.error().message;
        EXPECT_EQ(got->urls, (std::vector<std::string>{fakes.files.url("/edge" + c.path), fakes.files.url("/media" + c.path)}))
            << c.id;
        EXPECT_EQ(got->sha1, "") << "no SHA-1 among the hashes: none is compared";
    }
}

TEST_F(Resolve, CurseForgeFailures) {
    struct Case {
        const char* name;
        Json answer;
        std::string message;
    };
    const Case cases[] = {
        {"data is no array", Json{{"data", Json::object()}}, "无效的 CurseForge 文件响应"},
        {"no file", Json{{"data", Json::array()}}, "该模组没有适配 forge 1.20.1 的版本"},
        {"a name with a folder", Json{{"data", Json::array({fakes.curseforge_file(1, "sub/x.jar", "u", "x")})}}, "该模组版本没有可下载的文件"},
    };
    for (const auto& c : cases) {
        fakes.api.serve_json("/curseforge/v1/mods/238222/files", c.answer);
        auto got = content::resolve_mod_files(resolve, "238222", "1.20.1", Loader::forge, "curseforge");
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error().message, c.message) << c.name;
    }
    fakes.api.serve("/curseforge/v1/mods/238222/files", "").fail_with(403);
    EXPECT_EQ(content::resolve_mod_files(resolve, "238222", "1.20.1", Loader::forge, "curseforge").error().message,
              "查询 CurseForge 模组文件失败: 官方 API HTTP 403 Forbidden");
}

TEST_F(Resolve, PacksTakeTheFirstVersionWithAPlainFileName) {
    Json nameless = fakes.modrinth_version("", "u", "x");
    Json dots = fakes.modrinth_version("..", "u", "x");
    Json good = fakes.modrinth_version("pack.zip", fakes.files.url("/cdn/pack.zip"), "P");
    good["files"][0].erase("hashes");
    good["files"][0]["size"] = -1;
    fakes.modrinth_versions("pk", Json::array({nameless, dots, good}));
    auto got = content::resolve_pack_files(client, endpoints.content, PackKind::shader, "pk", "My Pack");
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(fakes.api.requests().back().target, "/modrinth/v2/project/pk/version?game_versions=" + url_encode(R"(["My Pack"])"));
    EXPECT_EQ(got->file_name, "pack.zip");
    EXPECT_EQ(got->sha1, "");
    EXPECT_EQ(got->size, std::nullopt);
    EXPECT_EQ(got->urls.size(), 4u);
    EXPECT_TRUE(got->dependencies.empty());

    struct Case {
        PackKind kind;
        Json answer;
        std::string message;
    };
    Json no_url = fakes.modrinth_version("a.zip", "", "A");
    const Case cases[] = {
        {PackKind::resource, Json::array(), "该资源包没有适配 My Pack 的版本"},
        {PackKind::shader, Json::array(), "该光影包没有适配 My Pack 的版本"},
        {PackKind::resource, Json::object(), "无效的资源包版本响应"},
        {PackKind::shader, Json::array({nameless}), "该光影包版本没有可下载的文件"},
        {PackKind::resource, Json::array({no_url, good}), "该资源包版本没有可下载的文件"},
    };
    for (const auto& c : cases) {
        fakes.modrinth_versions("pk", c.answer);
        auto failed = content::resolve_pack_files(client, endpoints.content, c.kind, "pk", "My Pack");
        ASSERT_FALSE(failed) << c.message;
        EXPECT_EQ(failed.error().message, c.message);
    }
    fakes.api.serve("/modrinth/v2/project/pk/version", "").fail_with(500);
    EXPECT_EQ(content::resolve_pack_files(client, endpoints.content, PackKind::shader, "pk", "v").error().message,
              "查询光影包版本失败: HTTP 500 Internal Server Error");
}

}  // namespace
}  // namespace orvel::testing
