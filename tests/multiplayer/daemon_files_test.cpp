// The daemon's own folder as the launcher reads it: the lock file, the log folders and what the logs
// say (the launch line, room codes, ports); and the port file the tool writes for a launcher.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "multiplayer/daemon_files.h"
#include "platform/room_tool.h"
#include "support/case_name.h"
#include "support/temp_home.h"

namespace orvel::multiplayer {
namespace {

namespace fs = std::filesystem;
using testing::sanitize;
using testing::TempDir;

struct LockCase {
    const char* name;
    std::optional<std::string> content;  // none: no lock file
    std::optional<std::uint16_t> port;
};

class LockFile : public ::testing::TestWithParam<LockCase> {};

TEST_P(LockFile, OnlyTwoBigEndianBytesNameAPort) {
    TempDir home;
    if (GetParam().content) home.write("terracotta.lock", *GetParam().content);
    EXPECT_EQ(read_lock_port(home.path()), GetParam().port);
}

INSTANTIATE_TEST_SUITE_P(Cases, LockFile,
                         ::testing::Values(LockCase{"two bytes", std::string("\x1f\x90", 2), 8080},
                                           LockCase{"high byte only", std::string("\xff\x00", 2), 65280},
                                           LockCase{"three bytes", std::string("\x1f\x90\x00", 3), std::nullopt},
                                           LockCase{"decimal text", std::string("8080"), std::nullopt},
                                           LockCase{"empty", std::string(), std::nullopt},
                                           LockCase{"missing", std::nullopt, std::nullopt}),
                         [](const auto& i) { return sanitize(i.param.name); });

class PortFile : public ::testing::TestWithParam<LockCase> {};

// What the tool writes for a launcher: {"port":N}; anything else is no port yet.
TEST_P(PortFile, OnlyAnObjectWithAPortNamesOne) {
    TempDir dir;
    if (GetParam().content) dir.write("port.json", *GetParam().content);
    EXPECT_EQ(room_tool::read_port_file(dir.path() / "port.json"), GetParam().port);
}

INSTANTIATE_TEST_SUITE_P(Cases, PortFile,
                         ::testing::Values(LockCase{"the tool's form", std::string(R"({"port":25565})"), 25565},
                                           LockCase{"with blanks", std::string(" { \"port\" : 1 }\n"), 1},
                                           LockCase{"zero", std::string(R"({"port":0})"), std::nullopt},
                                           LockCase{"too large", std::string(R"({"port":65536})"), std::nullopt},
                                           LockCase{"text", std::string(R"({"port":"8080"})"), std::nullopt},
                                           LockCase{"fraction", std::string(R"({"port":80.5})"), std::nullopt},
                                           LockCase{"half written", std::string(R"({"po)"), std::nullopt},
                                           LockCase{"empty", std::string(), std::nullopt},
                                           LockCase{"missing", std::nullopt, std::nullopt}),
                         [](const auto& i) { return sanitize(i.param.name); });

void set_age(const fs::path& folder, std::chrono::seconds age) {
    fs::last_write_time(folder, fs::file_time_type::clock::now() - age);
}

TEST(LogDirs, NewestFirstAndOnlyFoldersWithALog) {
    TempDir home;
    home.write("old-100/application.log", "a");
    home.write("new-200/application.log", "b");
    home.write("middle-300/application.log", "c");
    home.write("no-log-400/other.txt", "d");
    home.write("application.log", "a file at the top is no folder");
    set_age(home.path() / "old-100", std::chrono::hours(3));
    set_age(home.path() / "middle-300", std::chrono::hours(2));
    set_age(home.path() / "new-200", std::chrono::hours(1));

    std::vector<std::string> names;
    for (const auto& dir : terracotta_log_dirs(home.path())) {
        names.push_back(dir.name);
        EXPECT_EQ(dir.log, home.path() / dir.name / "application.log");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"new-200", "middle-300", "old-100"}));
    EXPECT_TRUE(terracotta_log_dirs(home.path() / "missing").empty());
}

// Another account's folders could steer us to its own port or process: they are not read at all.
TEST(LogDirs, FoldersOfAnotherUserAreNotTrusted) {
    if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root (CI runs as root)";
    TempDir base;
    const fs::path home = base.path() / "terracotta";
    base.write("terracotta/mine-100/application.log", "Rocket has launched from http://127.0.0.1:4000");
    base.write("terracotta/theirs-200/application.log", "Rocket has launched from http://127.0.0.1:5000");
    base.write("terracotta/terracotta.lock", std::string("\x1f\x90", 2));
    ASSERT_EQ(::chown((home / "theirs-200").c_str(), 65534, 65534), 0);

    auto dirs = terracotta_log_dirs(home);
    ASSERT_EQ(dirs.size(), 1u);
    EXPECT_EQ(dirs[0].name, "mine-100");
    EXPECT_EQ(read_lock_port(home), 8080);

    ASSERT_EQ(::chown((home / "terracotta.lock").c_str(), 65534, 65534), 0);
    EXPECT_EQ(read_lock_port(home), std::nullopt);
    ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
    EXPECT_TRUE(terracotta_log_dirs(home).empty());
}

TEST(LogDirs, AProcessIdMatchesOnlyAfterItsHyphen) {
    std::vector<LogDir> dirs{{"run-4711", "a"}, {"run-711", "b"}, {"run711", "c"}};
    EXPECT_EQ(log_dir_of_pid(dirs, 711)->name, "run-711");
    EXPECT_EQ(log_dir_of_pid(dirs, 4711)->name, "run-4711");
    EXPECT_FALSE(log_dir_of_pid({{"run-4711", "a"}}, 711));
    EXPECT_FALSE(log_dir_of_pid({{"run-7110", "a"}}, 711));
}

struct PidCase {
    const char* name;
    const char* folder;
    std::optional<int> pid;
};

class PidOfFolder : public ::testing::TestWithParam<PidCase> {};

TEST_P(PidOfFolder, TextAfterTheLastHyphen) { EXPECT_EQ(pid_of_log_dir(GetParam().folder), GetParam().pid); }

INSTANTIATE_TEST_SUITE_P(Cases, PidOfFolder,
                         ::testing::Values(PidCase{"plain", "2024-05-01-4711", 4711},
                                           PidCase{"plus sign", "log-+12", 12},
                                           PidCase{"no hyphen", "4711", std::nullopt},
                                           PidCase{"letters", "log-12a", std::nullopt},
                                           PidCase{"empty after hyphen", "log-", std::nullopt},
                                           PidCase{"too large", "log-99999999999", std::nullopt}),
                         [](const auto& i) { return sanitize(i.param.name); });

struct PortCase {
    const char* name;
    const char* log;
    std::optional<std::uint16_t> port;
};

class LaunchLine : public ::testing::TestWithParam<PortCase> {};

TEST_P(LaunchLine, PortAfterTheMarker) { EXPECT_EQ(launched_port(GetParam().log), GetParam().port); }

INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchLine,
    ::testing::Values(PortCase{"marker", "x\nINFO Rocket has launched from http://127.0.0.1:39871/ ok\n", 39871},
                      PortCase{"first of two", "Rocket has launched from http://127.0.0.1:1000\nRocket has launched from http://127.0.0.1:2000", 1000},
                      PortCase{"no digits", "Rocket has launched from http://127.0.0.1:abc", std::nullopt},
                      PortCase{"zero", "Rocket has launched from http://127.0.0.1:0", std::nullopt},
                      PortCase{"too large", "Rocket has launched from http://127.0.0.1:70000", std::nullopt},
                      PortCase{"no marker", "listening on 127.0.0.1:5000", std::nullopt}),
    [](const auto& i) { return sanitize(i.param.name); });

TEST(LogText, APortMatchesOnlyWhole) {
    EXPECT_TRUE(mentions_port("Rocket has launched from http://127.0.0.1:2500\n", 2500));
    EXPECT_TRUE(mentions_port("at 127.0.0.1:25000 then 127.0.0.1:2500/", 2500));
    EXPECT_FALSE(mentions_port("Rocket has launched from http://127.0.0.1:25000\n", 2500));
    EXPECT_FALSE(mentions_port("10.127.0.0.1:250", 2500));
}

struct CodeCase {
    const char* name;
    const char* log;
    std::optional<std::string> code;
};

class RoomCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(RoomCode, LastCompleteCodeOfTheLog) { EXPECT_EQ(last_room_code_in(GetParam().log), GetParam().code); }

INSTANTIATE_TEST_SUITE_P(
    Cases, RoomCode,
    ::testing::Values(CodeCase{"one", "room code: \"U/AAAA-BBBB-CCCC-DDDD\" ready\n", "U/AAAA-BBBB-CCCC-DDDD"},
                      CodeCase{"last wins", "code: \"first\"\ncode: \"second\"\n", "second"},
                      CodeCase{"unclosed last line keeps the earlier", "code: \"good\"\ncode: \"cut", "good"},
                      CodeCase{"quote on the next line does not close", "code: \"cut\n\"\n", std::nullopt},
                      CodeCase{"carriage return", "code: \"crlf\"\r\n", "crlf"},
                      CodeCase{"empty code", "code: \"\"", ""},
                      CodeCase{"none", "nothing here", std::nullopt}),
    [](const auto& i) { return sanitize(i.param.name); });

// Only the newest run whose launch line names the port is read: an older run on the same port, or a
// newer one on another, lends no code.
TEST(RoomCodeInLogs, OnlyTheRunServingThePort) {
    TempDir home;
    home.write("old-1/application.log", "Rocket has launched from http://127.0.0.1:4000\ncode: \"OLD\"\n");
    home.write("cur-2/application.log", "Rocket has launched from http://127.0.0.1:4000\nno code yet\n");
    home.write("new-3/application.log", "Rocket has launched from http://127.0.0.1:40001\ncode: \"OTHER\"\n");
    set_age(home.path() / "old-1", std::chrono::hours(3));
    set_age(home.path() / "cur-2", std::chrono::hours(2));
    set_age(home.path() / "new-3", std::chrono::hours(1));
    EXPECT_EQ(terracotta_room_code_of_port(4000, home.path()), std::nullopt);
    EXPECT_EQ(terracotta_room_code_of_port(40001, home.path()), "OTHER");
    EXPECT_EQ(terracotta_room_code_of_port(4001, home.path()), std::nullopt);
    home.write("cur-2/application.log", "Rocket has launched from http://127.0.0.1:4000\ncode: \"NEW\"\n");
    set_age(home.path() / "cur-2", std::chrono::hours(2));
    EXPECT_EQ(terracotta_room_code_of_port(4000, home.path()), "NEW");
}

}  // namespace
}  // namespace orvel::multiplayer
