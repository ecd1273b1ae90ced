// Unpacking a package into the staged install folder and the checks on what it holds.
#include <gtest/gtest.h>

#include "platform/digest.h"
#include "updater/package.h"
#include "updater_fixture.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;
using updater::extract_package;

// The first 20 bytes of an ELF executable for `machine`, padded to look like a file.
std::string elf_head(unsigned machine, bool big_endian = false) {
    std::string head = {'\x7f', 'E', 'L', 'F', '\x02', big_endian ? '\x02' : '\x01', '\x01'};
    head.resize(18, '\0');
    if (big_endian) {
        head += static_cast<char>(machine >> 8);
        head += static_cast<char>(machine & 0xff);
    } else {
        head += static_cast<char>(machine & 0xff);
        head += static_cast<char>(machine >> 8);
    }
    return head + std::string(200, '\0');
}

class Package : public UpdaterFixture {
protected:
    Result<fs::path> unpack(const ZipBuilder& zip) {
        const fs::path file = zip.write(root.path() / "package.zip");
        return extract_package(file, stage, said);
    }
    fs::path stage = root.path() / "work" / "stage";
    DiagnosticsBuffer said;
};

TEST_F(Package, StagesTheInstallFolderWithItsModes) {
    ZipBuilder zip = package_zip("new");
    zip.add_dir("plain folder/").add("plain folder/notes.txt", "x");
    auto folder = unpack(zip);
    ASSERT_TRUE(folder) << folder.error().message;
    EXPECT_EQ(*folder, stage / "Orvel Launcher");
    EXPECT_EQ(read_file(*folder / "share/readme.txt"), "read me");
    const auto perms = fs::status(*folder / updater::EXECUTABLE_NAME).permissions();
    EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
}

// The staged folder becomes the installed one: nobody else may be able to change what the player
// will run, whatever modes the archive names.
TEST_F(Package, NoOneButTheOwnerCanWriteTheStagedFolder) {
    ZipBuilder zip;
    zip.add_dir("Orvel/", 0777).add_dir("Orvel/lib/", 0775);
    zip.add("Orvel/" + std::string(updater::INSTALL_MARKER), "", ZipMethod::stored, 0666);
    zip.add("Orvel/orvel-launcher", "#!/bin/sh\n", ZipMethod::stored, 0777);
    zip.add("Orvel/lib/data.bin", "x", ZipMethod::stored, 0664);
    auto folder = unpack(zip);
    ASSERT_TRUE(folder) << folder.error().message;
    constexpr auto OTHERS_WRITE = fs::perms::group_write | fs::perms::others_write;
    for (const fs::path& path : {*folder, *folder / "lib", *folder / updater::INSTALL_MARKER,
                                 *folder / updater::EXECUTABLE_NAME, *folder / "lib" / "data.bin"}) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(fs::status(path).permissions() & OTHERS_WRITE, fs::perms::none);
    }
    EXPECT_EQ(fs::status(*folder / updater::EXECUTABLE_NAME).permissions(), fs::perms(0755));
}

TEST_F(Package, EmptiesTheStageFirst) {
    write_file(stage / "left over" / ".orvel-install", "");
    write_file(stage / "left over" / "orvel-launcher", "");
    auto folder = unpack(package_zip("new", "Orvel Launcher"));
    ASSERT_TRUE(folder) << folder.error().message;
    EXPECT_FALSE(fs::exists(stage / "left over"));
}

TEST_F(Package, RefusesPackagesThatAreNoLauncherForThisMachine) {
    struct Case {
        const char* name;
        ZipBuilder zip;
        std::string message;
    };
    auto with_executable = [](std::string content, unsigned mode) {
        ZipBuilder zip;
        zip.add("Orvel/" + std::string(updater::INSTALL_MARKER), "");
        zip.add("Orvel/orvel-launcher", std::move(content), ZipMethod::deflate, mode);
        return zip;
    };
    std::vector<Case> cases;
    cases.push_back({"no install folder", ZipBuilder().add("Orvel/orvel-launcher", "x", ZipMethod::stored, 0755),
                     "更新包里没有找到安装目录（含 .orvel-install 的文件夹）"});
    cases.push_back({"install folder one level deeper",
                     ZipBuilder().add("outer/Orvel/.orvel-install", "").add("outer/Orvel/orvel-launcher", "x", ZipMethod::stored, 0755),
                     "更新包里没有找到安装目录（含 .orvel-install 的文件夹）"});
    cases.push_back({"executable missing", ZipBuilder().add("Orvel/.orvel-install", ""), "更新包结构不完整（缺少主程序）"});
    cases.push_back({"executable is a folder", ZipBuilder().add("Orvel/.orvel-install", "").add_dir("Orvel/orvel-launcher/"),
                     "更新包结构不完整（缺少主程序）"});
    cases.push_back({"no execute bit", with_executable("#!/bin/sh\n", 0644), "更新包里的主程序没有执行权限，已放弃安装"});
    cases.push_back({"arm executable", with_executable(elf_head(183), 0755), "更新包架构不匹配（包内为 aarch64，本机需要 x86_64）"});
    cases.push_back({"big-endian arm executable", with_executable(elf_head(183, true), 0755),
                     "更新包架构不匹配（包内为 aarch64，本机需要 x86_64）"});
    cases.push_back({"32-bit x86 executable", with_executable(elf_head(3), 0755), "更新包架构不匹配（包内为 i386，本机需要 x86_64）"});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto folder = unpack(c.zip);
        ASSERT_FALSE(folder);
        EXPECT_EQ(folder.error().message, c.message);
    }
}

TEST_F(Package, ExecutablesThatNameNoOtherMachinePass) {
    ASSERT_STREQ(updater::host_architecture(), "x86_64");
    for (const std::string& content : {elf_head(62), std::string("#!/bin/sh\n"), elf_head(0xBEEF), std::string("\x7f" "EL")}) {
        ZipBuilder zip;
        zip.add("Orvel/.orvel-install", "").add("Orvel/orvel-launcher", content, ZipMethod::stored, 0700);
        auto folder = unpack(zip);
        EXPECT_TRUE(folder) << folder.error().message;
    }
}

TEST_F(Package, EntriesNeverLeaveTheStageOrBecomeLinks) {
    ZipBuilder zip = package_zip("new");
    zip.add("../escaped.txt", "x").add("/abs/escaped.txt", "x");
    zip.add_symlink("Orvel Launcher/lib-link", "/etc");
    zip.add_symlink("Orvel Launcher/share", "/tmp");  // a link in place of a folder that follows
    auto folder = unpack(zip);
    ASSERT_TRUE(folder) << folder.error().message;
    EXPECT_FALSE(fs::exists(root.path() / "work" / "escaped.txt"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(*folder / "lib-link")));
    EXPECT_FALSE(fs::is_symlink(*folder / "share"));
}

TEST_F(Package, ATruncatedArchiveFailsToUnpack) {
    ZipBuilder zip = package_zip("new");
    // Bytes that do not compress, so that half the archive ends inside this entry.
    std::string noise(400000, '\0');
    std::uint32_t x = 12345;
    for (char& c : noise) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
    zip.add("Orvel Launcher/big.bin", noise, ZipMethod::stored);
    const std::string bytes = zip.bytes();
    const fs::path file = root.path() / "package.zip";
    write_file(file, bytes.substr(0, bytes.size() / 2));
    auto folder = extract_package(file, stage, said);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().message.rfind("解压失败: ", 0), 0u) << folder.error().message;
}

TEST_F(Package, HashesTheWholeFile) {
    const std::string content(600 * 1024, 'a');  // more than one read
    write_file(root.path() / "f.bin", content);
    EXPECT_EQ(updater::sha256_file(root.path() / "f.bin"), digest::sha256_hex(content));
    auto missing = updater::sha256_file(root.path() / "missing.bin");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "打开下载文件失败: No such file or directory");
}

}  // namespace
}  // namespace orvel::testing
