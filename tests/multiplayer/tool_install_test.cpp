// Fetching the room tool: the release mirrors in order, the pinned digests of the archive and of the
// executable, which archive entry becomes the executable, and what is left behind either way.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "multiplayer/tool_install.h"
#include "platform/digest.h"
#include "rooms_fixture.h"
#include "support/case_name.h"
#include "support/fake_http_server.h"
#include "support/zip_builder.h"

namespace orvel::multiplayer {
namespace {

namespace fs = std::filesystem;
using testing::FakeHttpServer;
using testing::TarItem;

constexpr const char* ARCHIVE_PATH = "/v0.4.2/terracotta-0.4.2-linux-x86_64-pkg.tar.gz";

class ToolInstall : public testing::RoomsFixture {
protected:
    ToolInstall() {
        endpoints.release_mirror_1 = mirror.url("/one");
        endpoints.release_mirror_2 = mirror.url("/two");
        endpoints.release_mirror_3 = "";
        endpoints.release_mirror_4 = "";
    }

    // Serves the archive on the second mirror (the first answers 404) and pins its digests.
    void publish(const std::vector<TarItem>& items, const std::string& executable_content) {
        archive = testing::tar_gz_bytes(items);
        mirror.serve(std::string("/two") + ARCHIVE_PATH, archive);
        release.archive_sha256 = digest::sha256_hex(archive);
        release.executable_sha256 = digest::sha256_hex(executable_content);
    }

    Result<fs::path> ensure() { return terracotta_ensure_binary(home.game_dir(), release, endpoints, timings, log); }

    std::vector<std::string> tool_folder_names() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(tool_folder(home.game_dir()), ec))
            names.push_back(entry.path().filename().string());
        return names;
    }

    FakeHttpServer mirror;
    std::string archive;
};

const std::string PROGRAM = "#!/bin/sh\necho the tool\n";

TarItem file(std::string name, std::string content) { return {std::move(name), std::move(content), 0644, false, ""}; }
TarItem link(std::string name, std::string target) { return {std::move(name), "", 0777, false, std::move(target)}; }
TarItem folder(std::string name) { return {std::move(name), "", 0755, true, ""}; }

TEST_F(ToolInstall, FirstAnsweringMirrorGivesTheExecutable) {
    publish({file("terracotta-0.4.2-linux-x86_64", PROGRAM),
             file("README", "read me")},
            PROGRAM);
    const auto said = diagnostics.from_now();
    auto installed = ensure();
    ASSERT_TRUE(installed) << installed.error().message;
    EXPECT_EQ(*installed, executable());
    EXPECT_EQ(testing::read_file(executable()), PROGRAM);
    struct stat info{};
    ASSERT_EQ(::stat(executable().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    EXPECT_EQ(tool_folder_names(), (std::vector<std::string>{"terracotta"})) << "the archive is removed";
    const std::string text = said.text();
    EXPECT_NE(text.find("陶瓦联机组件下载源 1: " + mirror.url("/one") + ARCHIVE_PATH), std::string::npos) << text;
    EXPECT_NE(text.find("陶瓦联机下载失败 " + mirror.url("/one") + ARCHIVE_PATH), std::string::npos) << text;
    EXPECT_NE(text.find("陶瓦联机组件就绪: "), std::string::npos) << text;

    // Present and with its digest: used as it is, nothing fetched.
    mirror.clear_requests();
    ASSERT_TRUE(ensure());
    EXPECT_EQ(mirror.request_count(), 0u);
}

// Of the entries whose path holds the pattern, the installer package (".pkg") and links are never the
// executable; of the regular files left, the last one is.
TEST_F(ToolInstall, OnlyTheLastMatchingRegularFileIsTaken) {
    publish({file("pkg/terracotta-0.4.2-linux-x86_64", "first"),
             file("terracotta-0.4.2-linux-x86_64.pkg", "installer"),
             file("bin/terracotta-0.4.2-linux-x86_64", PROGRAM),
             link("terracotta-0.4.2-linux-x86_64-link", "/bin/sh"),
             folder("terracotta-0.4.2-linux-x86_64-dir/")},
            PROGRAM);
    auto installed = ensure();
    ASSERT_TRUE(installed) << installed.error().message;
    EXPECT_EQ(testing::read_file(executable()), PROGRAM);
}

struct BadRelease {
    const char* name;
    std::vector<TarItem> items;
    std::string pinned_executable;  // the executable digest is of this text
    bool wrong_archive_digest;
    std::string message;            // the answer begins with it
};

class ToolInstallRefuses : public ToolInstall, public ::testing::WithParamInterface<BadRelease> {};

// Nothing is run or kept: no executable, no archive, and the next attempt fetches again.
TEST_P(ToolInstallRefuses, AndLeavesNothingBehind) {
    const auto& c = GetParam();
    publish(c.items, c.pinned_executable);
    if (c.wrong_archive_digest) release.archive_sha256 = std::string(64, '0');
    auto installed = ensure();
    ASSERT_FALSE(installed);
    EXPECT_TRUE(installed.error().message.starts_with(c.message)) << installed.error().message;
    EXPECT_TRUE(tool_folder_names().empty()) << ::testing::PrintToString(tool_folder_names());
    mirror.clear_requests();
    (void)ensure();
    EXPECT_EQ(mirror.requests_to(std::string("/two") + ARCHIVE_PATH).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToolInstallRefuses,
    ::testing::Values(
        BadRelease{"archive digest differs", {file("terracotta-0.4.2-linux-x86_64", PROGRAM)}, PROGRAM, true,
                   "陶瓦联机组件校验失败: 压缩包的 SHA-256 为 "},
        BadRelease{"executable digest differs", {file("terracotta-0.4.2-linux-x86_64", "other")}, PROGRAM, false,
                   "陶瓦联机组件校验失败: 可执行文件的 SHA-256 为 "},
        BadRelease{"no executable", {file("terracotta-0.4.2-linux-x86_64.pkg", "x"), file("README", "")}, PROGRAM,
                   false, "压缩包中未找到 Terracotta 可执行文件"},
        BadRelease{"only a link", {link("terracotta-0.4.2-linux-x86_64", "/bin/sh")}, PROGRAM, false,
                   "压缩包中未找到 Terracotta 可执行文件"}),
    [](const auto& i) { return testing::sanitize(i.param.name); });

TEST_F(ToolInstall, ACopyWithAnotherDigestIsFetchedAgain) {
    publish({file("terracotta-0.4.2-linux-x86_64", PROGRAM)}, PROGRAM);
    testing::write_file(executable(), PROGRAM.substr(0, 10));  // a torn earlier write
    auto installed = ensure();
    ASSERT_TRUE(installed) << installed.error().message;
    EXPECT_EQ(testing::read_file(executable()), PROGRAM);
    EXPECT_EQ(mirror.requests_to(std::string("/two") + ARCHIVE_PATH).size(), 1u);
}

TEST_F(ToolInstall, EveryMirrorFailingAnswersTheLastFailure) {
    release.archive_sha256 = std::string(64, 'a');
    auto installed = ensure();
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message, "陶瓦联机组件下载失败: 下载文件失败 [" + mirror.url("/two") + ARCHIVE_PATH + "]: HTTP 404 Not Found");
}

// A build without pinned digests never fetches or starts anything.
TEST_F(ToolInstall, WithoutPinsNothingIsFetchedOrKept) {
    release.archive_sha256.clear();
    install_fake();
    auto installed = ensure();
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message, "陶瓦联机组件不可用: 本版本没有固定组件的 SHA-256 校验值");
    EXPECT_EQ(mirror.request_count(), 0u);
}

// The pins decide which program may run as the user: an endpoints file (which also names the mirrors)
// replaces them only in a build that pins nothing.
TEST(ReleasePins, TheEndpointsNameDigestsOnlyForABuildWithoutPins) {
    const std::string a(64, 'a'), b(64, 'b'), c(64, 'c'), d(64, 'd');
    struct Case {
        const char* name;
        std::string built_archive, built_executable, named_archive, named_executable;
        std::string archive, executable;
    };
    for (const Case& t : {Case{"pinned build keeps its pins", a, b, c, d, a, b},
                          Case{"a half-pinned build is still pinned", a, "", c, d, a, ""},
                          Case{"unpinned build takes the named digests", "", "", "CCCC", d, "cccc", d},
                          Case{"unpinned build, nothing named", "", "", "", "", "", ""}}) {
        ToolRelease built{.version = "0.4.2", .platform = "linux-x86_64", .archive_sha256 = t.built_archive,
                          .executable_sha256 = t.built_executable};
        RoomsEndpoints named;
        named.archive_sha256 = t.named_archive;
        named.executable_sha256 = t.named_executable;
        const auto release = pinned_release(built, named);
        EXPECT_EQ(release.archive_sha256, t.archive) << t.name;
        EXPECT_EQ(release.executable_sha256, t.executable) << t.name;
        EXPECT_EQ(release.version, "0.4.2") << t.name;
    }
}

}  // namespace
}  // namespace orvel::multiplayer
