// Preparing an update against a fake package host: download, digest, unpacking, the plan, the stage
// events, reuse, and what every refusal leaves behind.
#include <gtest/gtest.h>

#include "platform/digest.h"
#include "updater/prepare.h"
#include "updater_fixture.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;
using updater::PrepareRequest;

class Prepare : public PackageHostFixture {
protected:
    Result<Json> prepare(std::optional<std::string> sha256, std::string version = "v1.0 beta 4",
                         std::string url = "") {
        if (url.empty()) url = server.url("/pkg/update.zip");
        return updater::prepare_update(site, PrepareRequest{url, std::move(sha256), std::move(version)}, events, log,
                                       timings, endpoints);
    }
    std::string sha() const { return digest::sha256_hex(zip_bytes); }
    fs::path updates() const { return data_dir / "updates"; }
    std::vector<std::string> stage_events() const {
        std::vector<std::string> out;
        for (const auto& e : events.events())
            if (e.name == "self-update-stage") out.push_back(e.payload.dump());
        return out;
    }
};

TEST_F(Prepare, DownloadsVerifiesUnpacksAndRecordsThePlan) {
    auto prepared = prepare(sha());
    ASSERT_TRUE(prepared) << prepared.error().message;
    const fs::path workdir = updates() / "v1.0 beta 4";
    const fs::path staged = workdir / "stage" / "Orvel Launcher";
    EXPECT_EQ(prepared->dump(), Json({{"version", "v1.0 beta 4"}, {"staged", staged.string()},
                                      {"stagedBytes", fs::file_size(staged / "orvel-launcher") + 3 + 7},
                                      {"target", install.string()}})
                                    .dump());
    EXPECT_EQ(read_file(workdir / "package.zip"), zip_bytes);
    EXPECT_TRUE(fs::exists(workdir / "plan.json"));

    // The download's progress first, then the two stages in order; the stage texts are the page's.
    const auto all = events.events();
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all.front().name, "download-file-progress");
    EXPECT_EQ(stage_events(), (std::vector<std::string>{R"({"stage":"verifying","message":"正在校验文件完整性..."})",
                                                        R"({"stage":"extracting","message":"正在解压..."})"}));
    EXPECT_EQ(all.back().name, "self-update-stage");
}

TEST_F(Prepare, ASecondPreparationOfTheVersionReusesThePlan) {
    auto first = prepare(sha());
    ASSERT_TRUE(first) << first.error().message;
    const std::size_t fetched = server.request_count();
    events.clear();
    auto again = prepare(sha());
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(again->dump(), first->dump());
    EXPECT_EQ(server.request_count(), fetched);
    EXPECT_TRUE(events.events().empty());

    // Without the staged folder the plan no longer counts and the package is fetched again.
    fs::remove_all(updates() / "v1.0 beta 4" / "stage");
    ASSERT_TRUE(prepare(sha()));
    EXPECT_FALSE(events.events().empty());
}

TEST_F(Prepare, ADigestIsComparedWithoutCaseOrSurroundingSpace) {
    std::string upper = sha();
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto prepared = prepare("  " + upper + "\n");
    EXPECT_TRUE(prepared) << prepared.error().message;
}

TEST_F(Prepare, AnotherVersionClearsTheWorkspaceButKeepsTheScriptAndLog) {
    ASSERT_TRUE(prepare(sha(), "v1.0 beta 4"));
    write_file(updates() / "apply.sh", "script");
    write_file(updates() / "last-apply.log", "log");
    write_file(updates() / "stray.txt", "x");
    ASSERT_TRUE(prepare(sha(), "v1.0 beta 5"));
    EXPECT_FALSE(fs::exists(updates() / "v1.0 beta 4"));
    EXPECT_FALSE(fs::exists(updates() / "stray.txt"));
    EXPECT_EQ(read_file(updates() / "apply.sh"), "script");
    EXPECT_EQ(read_file(updates() / "last-apply.log"), "log");
    EXPECT_TRUE(fs::exists(updates() / "v1.0 beta 5" / "plan.json"));
}

TEST_F(Prepare, ASlashInTheVersionBecomesAnUnderscore) {
    auto prepared = prepare(sha(), "v2/x:y");
    ASSERT_TRUE(prepared) << prepared.error().message;
    EXPECT_EQ((*prepared)["version"], "v2_x_y");
    EXPECT_TRUE(fs::exists(updates() / "v2_x_y" / "plan.json"));
}

// Refusals before anything is touched: an earlier version's work folder survives them.
TEST_F(Prepare, RefusesUnverifiableRequestsBeforeDeletingAnything) {
    write_file(updates() / "older" / "package.zip", "kept");
    struct Case {
        const char* name;
        std::optional<std::string> sha256;
        std::string version, url, message;
    };
    const std::vector<Case> cases = {
        {"no digest", std::nullopt, "v2", "", "更新包没有提供 SHA-256 校验值，无法验证其完整性，已拒绝安装"},
        {"blank digest", " \t", "v2", "", "更新包没有提供 SHA-256 校验值，无法验证其完整性，已拒绝安装"},
        {"version of dots", sha(), " .. ", "", "版本号为空，无法准备更新"},
        {"plain http elsewhere", sha(), "v2", "http://example.com/update.zip",
         "更新包地址无效（只接受 https 地址）: http://example.com/update.zip"},
        {"file address", sha(), "v2", "file:///etc/passwd", "更新包地址无效（只接受 https 地址）: file:///etc/passwd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto prepared = prepare(c.sha256, c.version, c.url);
        ASSERT_FALSE(prepared);
        EXPECT_EQ(prepared.error().message, c.message);
    }
    EXPECT_EQ(read_file(updates() / "older" / "package.zip"), "kept");
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(Prepare, AnInstallationThatCannotUpdateItselfTouchesNothing) {
    fs::remove(install / updater::INSTALL_MARKER);
    write_file(updates() / "older" / "package.zip", "kept");
    auto prepared = prepare(sha());
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error().message, "当前不是标准安装形态（安装目录中应有 orvel-launcher 和 .orvel-install）");
    EXPECT_TRUE(fs::exists(updates() / "older"));
}

// Failures after the work folder was made leave nothing of this version behind.
TEST_F(Prepare, FailuresRemoveTheWorkFolder) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string sha256;
        std::string prefix;
    };
    const std::string wrong(64, 'a');
    const std::vector<Case> cases = {
        {"wrong digest", [] {}, wrong, "文件校验失败（可能与服务端描述不一致），已删除，请重试"},
        {"digest of the wrong length", [] {}, sha().substr(1), "文件校验失败（可能与服务端描述不一致），已删除，请重试"},
        {"not found", [this] { server.serve("/pkg/update.zip", zip_bytes).fail_with(404); }, sha(), "下载失败: "},
        {"empty body", [this] { server.serve("/pkg/update.zip", ""); }, digest::sha256_hex(""), "下载到的文件是空的"},
        {"truncated body", [this] { server.serve("/pkg/update.zip", zip_bytes).truncate(zip_bytes.size() / 2); }, sha(),
         "下载失败: "},
        {"no install folder inside",
         [this] {
             zip_bytes = ZipBuilder().add("readme.txt", "x").bytes();
             server.serve("/pkg/update.zip", zip_bytes);
         },
         "", "更新包里没有找到安装目录（含 .orvel-install 的文件夹）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zip_bytes = package_zip("new").bytes();
        server.serve("/pkg/update.zip", zip_bytes);
        c.arrange();
        auto prepared = prepare(c.sha256.empty() ? sha() : c.sha256);
        ASSERT_FALSE(prepared);
        EXPECT_EQ(prepared.error().message.rfind(c.prefix, 0), 0u) << prepared.error().message;
        EXPECT_FALSE(fs::exists(updates() / "v1.0 beta 4"));
    }
    EXPECT_EQ(read_file(install / "VERSION"), "old");
}

}  // namespace
}  // namespace orvel::testing
