/*
 * Checks how crash text is turned into fields, and how the two crash commands choose and open a
 * file. Inline texts run through parse_crash_report_text and to_json pin the parsing rules a few
 * at a time, and a second table does the same with real reports and logs. The command tests build
 * a game folder whose files have set ages and then go through call(), so file choice, parsing and
 * error messages are checked together.
 */
#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "launch/crash_report.h"
#include "launch_fixture.h"
#include "support/real_fixtures.h"

namespace orvel::launch {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

struct TextCase {
    // Becomes the last part of the test's name, so GoogleTest needs it to be unique and made of
    // ASCII letters, digits and underscores only.
    const char* name;
    std::string text;
    Json expected;  // only the keys named are compared
};

// The leading :: is needed here. Inside orvel::launch, plain testing finds the project's own
// namespace, the one write_file comes from, before GoogleTest's.
class CrashText : public ::testing::TestWithParam<TextCase> {};

TEST_P(CrashText, Analysis) {
    Json got = to_json(parse_crash_report_text(GetParam().text));
    // EXPECT rather than ASSERT, so one wrong field does not hide the others. The key is streamed
    // because the two values alone would not tell which field failed.
    for (const auto& [key, value] : GetParam().expected.items()) EXPECT_EQ(got[key], value) << key;
}

// Several traps in one report. Its lines end in \r\n, yet the expected values hold no \r. Keys are
// matched with their case, so the "entity type:" line is passed over, and the empty first "Entity
// Name:" does not keep the filled one after it from being used. The single frame loses its leading
// tab and ends in \n, giving "at a.b.C.tick(C.java:1)\n".
const std::string ENTITY_REPORT =
    "---- Minecraft Crash Report ----\r\n"
    "Description: Ticking entity\r\n"
    "\r\n"
    "java.lang.NullPointerException: Ticking entity\r\n"
    "\tat a.b.C.tick(C.java:1)\r\n"
    "\r\n"
    "-- Entity being ticked --\r\n"
    "Details:\r\n"
    "\tentity type: lower-case key is not the key\r\n"
    "\tEntity Type: minecraft:zombie (net.minecraft.world.entity.monster.Zombie)\r\n"
    "\tEntity Name:\r\n"
    "\tEntity Name: 僵尸\r\n"
    "\tEntity's Exact location: 1.50, 64.00, -3.25\r\n"
    "\r\n"
    "-- Affected level --\r\n"
    "\tLevel location: World: (9,9,9)\r\n";

// Two frames more than the summary keeps: the row that uses this text expects the frames of a to
// e, without f and g. The frames follow the description directly, with no exception line or blank
// line between, so a summary that waited for either would come out wrong.
const std::string SEVEN_FRAMES = "Description: java.lang.StackOverflowError\n"
                                 "\tat f.A.a(A.java:1)\n\tat f.A.b(A.java:2)\n\tat f.A.c(A.java:3)\n"
                                 "\tat f.A.d(A.java:4)\n\tat f.A.e(A.java:5)\n\tat f.A.f(A.java:6)\n\tat f.A.g(A.java:7)\n";

// Pairs of rows show how error_type is ranked. "Ticking entity" with an entity type gives
// entity_ticking, but with just an entity name it gives ticking. "Ticking block entity" stays
// ticking even when a block type is found; block_ticking is expected where there is a block type
// and no description. A missing description becomes 未知错误, while an empty one stays empty. Without
// frames the summary repeats the description. raw_section is "details" even for a ticking header
// on the last line with nothing under it.
INSTANTIATE_TEST_SUITE_P(
    Cases, CrashText,
    ::testing::Values(
        TextCase{"entity_section",
                 ENTITY_REPORT,
                 {{"description", "Ticking entity"},
                  {"entity_type", "minecraft:zombie (net.minecraft.world.entity.monster.Zombie)"},
                  {"entity_name", "僵尸"},
                  {"entity_location", "1.50, 64.00, -3.25"},
                  {"block_type", nullptr},
                  {"block_location", "World: (9,9,9)"},  // from the level when no block section has one
                  {"error_type", "entity_ticking"},
                  {"stack_summary", "at a.b.C.tick(C.java:1)\n"},
                  {"raw_section", "details"}}},
        TextCase{"ticking_without_entity_section",
                 "Description: Ticking block entity\n",
                 {{"error_type", "ticking"}, {"raw_section", nullptr}, {"stack_summary", "Ticking block entity"}}},
        TextCase{"block_section_without_description",
                 "-- Block being ticked --\nDetails:\n\tBlock: minecraft:furnace\n\tBlock location: World: (1,2,3)\n"
                 "\n-- Affected level --\n\tLevel location: World: (4,5,6)\n",
                 {{"description", "未知错误"},
                  {"block_type", "minecraft:furnace"},
                  {"block_location", "World: (4,5,6)"},
                  {"error_type", "block_ticking"},
                  {"raw_section", "details"}}},
        // The block section of 1.7 to 1.12, in the shape of their real reports.
        TextCase{"block_entity_section_of_1_7",
                 "Description: Ticking block entity\n\njava.lang.NullPointerException\n\tat a.B.c(B.java:157)\n\n"
                 "-- Block entity being ticked --\nDetails:\n"
                 "\tName: tileentityfurnace // net.minecraft.tileentity.TileEntityFurnace\n"
                 "\tBlock type: ID #61 (tile.furnace // net.minecraft.block.BlockFurnace)\n"
                 "\tBlock data value: 3 / 0x3 / 0b0011\n"
                 "\tBlock location: World: (120,64,-35), Chunk: (at 8,4,13 in 7,-3; contains blocks 112,0,-48 to 127,255,-33)\n"
                 "\tActual block type: ID #61 (tile.furnace // net.minecraft.block.BlockFurnace)\n"
                 "Stacktrace:\n\tat net.minecraft.world.World.func_72939_s(World.java:1939)\n\n"
                 "-- Affected level --\nDetails:\n\tLevel name: New World\n",
                 {{"block_type", "ID #61 (tile.furnace // net.minecraft.block.BlockFurnace)"},
                  {"block_location", "World: (120,64,-35), Chunk: (at 8,4,13 in 7,-3; contains blocks 112,0,-48 to 127,255,-33)"},
                  {"error_type", "ticking"},
                  {"raw_section", "details"}}},
        // Later versions name the block "Block:" under the same header.
        TextCase{"block_entity_section_of_1_16",
                 "Description: Ticking block entity\n\n-- Block entity being ticked --\nDetails:\n"
                 "\tName: minecraft:hopper // net.minecraft.tileentity.HopperTileEntity\n"
                 "\tBlock: Block{minecraft:hopper}[enabled=true,facing=down]\n"
                 "\tBlock location: World: (-773,84,-1091), Chunk: (at 11,5,13 in -49,-69)\n",
                 {{"block_type", "Block{minecraft:hopper}[enabled=true,facing=down]"},
                  {"block_location", "World: (-773,84,-1091), Chunk: (at 11,5,13 in -49,-69)"},
                  {"raw_section", "details"}}},
        TextCase{"block_entity_without_description",
                 "-- Block entity being ticked --\nDetails:\n\tBlock type: ID #54 (tile.chest // net.minecraft.block.BlockChest)\n",
                 {{"description", "未知错误"}, {"error_type", "block_ticking"}, {"raw_section", "details"}}},
        TextCase{"empty_description", "Description:\n", {{"description", ""}, {"stack_summary", ""}, {"error_type", "generic"}}},
        TextCase{"five_frames_of_seven",
                 SEVEN_FRAMES,
                 {{"error_type", "stack_overflow"},
                  {"stack_summary", "at f.A.a(A.java:1)\nat f.A.b(A.java:2)\nat f.A.c(A.java:3)\nat f.A.d(A.java:4)\n"
                                    "at f.A.e(A.java:5)\n"}}},
        // The entity section ends at the next line that begins "--", blank line or not: what the level
        // section holds is not the entity's.
        TextCase{"section_ends_at_the_next_dashes_line",
                 "Description: Ticking entity\n-- Entity being ticked --\nDetails:\n\tEntity Name: Zombie\n"
                 "-- Affected level --\nDetails:\n\tEntity Type: minecraft:not_the_entity\n"
                 "\tEntity's Exact location: 0.00, 0.00, 0.00\n\tLevel location: World: (1,2,3)\n",
                 {{"entity_name", "Zombie"},
                  {"entity_type", nullptr},
                  {"entity_location", nullptr},
                  {"block_location", "World: (1,2,3)"},
                  {"error_type", "ticking"}}},
        TextCase{"header_on_last_line", "Description: x\n-- Entity being ticked --",
                 {{"entity_type", nullptr}, {"raw_section", "details"}, {"error_type", "generic"}}},
        TextCase{"classified_case_blind", "Description: JAVA HEAP SPACE\n", {{"error_type", "out_of_memory"}}},
        TextCase{"missing_native", "Description: java.lang.UnsatisfiedLinkError: no lwjgl\n", {{"error_type", "missing_native"}}},
        TextCase{"version_mismatch", "Description: java.lang.NoSuchMethodError: x\n", {{"error_type", "version_mismatch"}}},
        TextCase{"gpu", "Description: Pixel format not accelerated\n", {{"error_type", "gpu_error"}}},
        TextCase{"null_pointer", "Description: Unexpected NullPointerException\n", {{"error_type", "null_pointer"}}},
        TextCase{"only_the_description_is_classified", "Description: Initializing game\njava.lang.OutOfMemoryError: Java heap space\n",
                 {{"error_type", "generic"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Real reports and logs written by the game and by other launchers' users.
TEST(CrashTextReal, ReportsAndLogsWithKnownCauses) {
    fs::path real = orvel::testing::REAL_FIXTURES / "4-crash-logs";
    ORVEL_NEED_REAL_FIXTURE(real);
    struct Case {
        const char* file;
        Json expected;
    };
    // out_of_memory.txt is expected to be generic whatever its name says, because the text that
    // gets classified is its description, "Initializing game". The two log rows expect the
    // fallback description 未知错误, and for unsatisfied_link_error.txt the summary falls back to that
    // same text. In customnpc.txt the "Unknown Source" frames count towards the five like any
    // other frame.
    for (const auto& c : std::vector<Case>{
             {"hmcl-crash-report/mod/customnpc.txt",
              {{"description", "Ticking entity"},
               {"entity_type", "customnpcs.CustomNpc (noppes.npcs.entity.EntityCustomNpc)"},
               {"entity_name", "复仇马魂"},
               {"entity_location", "99942.59, 4.00, 100000.98"},
               {"error_type", "entity_ticking"},
               {"raw_section", "details"},
               {"stack_summary", "at java.util.HashMap$HashIterator.nextNode(Unknown Source)\n"
                                 "at java.util.HashMap$KeyIterator.next(Unknown Source)\n"
                                 "at net.minecraft.entity.EntityLivingBase.func_70679_bo(EntityLivingBase.java:591)\n"
                                 "at net.minecraft.entity.EntityLivingBase.func_70030_z(EntityLivingBase.java:332)\n"
                                 "at net.minecraft.entity.EntityLiving.func_70030_z(EntityLiving.java:164)\n"}}},
             // "Block being tesselated" is not the ticking section; the level gives no "Level location:".
             {"hmcl-crash-report/mod/tconstruct.txt",
              {{"description", "Tesselating block model"},
               {"block_type", nullptr},
               {"block_location", nullptr},
               {"error_type", "generic"},
               {"raw_section", nullptr}}},
             {"hmcl-crash-report/out_of_memory.txt", {{"description", "Initializing game"}, {"error_type", "generic"}}},
             {"hmcl-logs/unsatisfied_link_error.txt",
              {{"description", "未知错误"}, {"error_type", "generic"}, {"stack_summary", "未知错误"}, {"raw_section", nullptr}}},
             {"prism/vanilla-1.21.5.text.log", {{"description", "未知错误"}, {"error_type", "generic"}}},
         }) {
        auto text = testing::read_file(real / c.file);
        // Must stop the test here. An empty text has no description either, so a log row, which
        // expects just the fallback values, could pass without its file having been read.
        ASSERT_FALSE(text.empty()) << c.file;
        Json got = to_json(parse_crash_report_text(text));
        // The loop shares one test among all files, so the message needs the file name as well as
        // the key.
        for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(got[key], value) << c.file << " " << key;
    }
}

class CrashCommands : public testing::LaunchFixture {
protected:
    // Returns the path so that a test can later compare it with what was opened.
    fs::path write_aged(const fs::path& path, const std::string& text, std::chrono::hours age) {
        write_file(path, text);
        // Has to come after the write, which would set the time to now again. Setting ages hours
        // apart also keeps the order of the files independent of how fast the test writes them.
        fs::last_write_time(path, fs::file_time_type::clock::now() - age);
        return path;
    }
};

// Sets recency against kind. The log is the freshest file at 0 hours, yet the 48-hour report in
// version b is expected: reports come before logs, and among reports 48 hours beats the 72 of
// version a.
TEST_F(CrashCommands, AnyCrashReportBeforeAnyLogNewestAcrossVersions) {
    auto versions = game_dir() / "versions";
    write_aged(versions / "a/logs/latest.log", "Description: fresh log\n", std::chrono::hours(0));
    write_aged(versions / "a/crash-reports/crash-old.txt", "Description: oldest report\n", std::chrono::hours(72));
    auto newest = write_aged(versions / "b/crash-reports/crash-new.txt", "Description: Out of memory\n", std::chrono::hours(48));
    // At 1 hour this would be the newest report if it counted. It does not, since the .txt
    // extension is matched with its case.
    write_aged(versions / "b/crash-reports/crash.TXT", "Description: not a report\n", std::chrono::hours(1));

    auto info = call("parse_crash_report");
    // Has to be an ASSERT, because the lines below dereference info, which holds no value when the
    // command failed.
    ASSERT_TRUE(info) << info.error().message;
    EXPECT_EQ((*info)["description"], "Out of memory");
    EXPECT_EQ((*info)["error_type"], "out_of_memory");
    // Opening succeeds with a null result. The command is given no path, so it has to arrive at
    // the same file as the parse above by the same choice.
    ASSERT_EQ(call("open_crash_log_file"), Json(nullptr));
    // Comparing the whole list also proves that parse_crash_report opened nothing: the one entry
    // is from open_crash_log_file.
    EXPECT_EQ(opener.opened(), std::vector<std::string>{newest.string()});
}

// With no crash-reports folder the log is parsed in its place. It has no description line, so
// success with the fallback text is expected, not an error.
TEST_F(CrashCommands, GameLogWhenNoReport) {
    auto log = write_aged(game_dir() / "versions/a/logs/latest.log", "[main/INFO]: hello\n", std::chrono::hours(1));
    auto info = call("parse_crash_report");
    ASSERT_TRUE(info);
    EXPECT_EQ((*info)["description"], "未知错误");
    // Makes the opener refuse, to bring out the message. Its wording follows the kind of file
    // chosen: a log gives 打开游戏日志失败, a report 打开崩溃日志失败, each followed by the opener's own reason.
    opener.fail_with("no application");
    EXPECT_EQ(call("open_crash_log_file").error().message, "打开游戏日志失败: no application");
}

TEST_F(CrashCommands, FailureTexts) {
    // These two checks must run before any file is written, as they rely on a game folder with
    // neither report nor log.
    EXPECT_EQ(call("parse_crash_report").error().message, "未找到崩溃日志或游戏日志");
    EXPECT_EQ(call("open_crash_log_file").error().message, "未找到崩溃日志或游戏日志");
    // The bytes ff and fe cannot occur in UTF-8, so the report is found but cannot be read as
    // text. The space after \xfe matters: a hex escape takes in every hex digit that follows, and
    // the b of "broken" is one.
    write_file(game_dir() / "versions/a/crash-reports/crash.txt", "Description: \xff\xfe broken\n");
    // Just the prefix is compared, which leaves the wording of the cause after it free to change.
    EXPECT_TRUE(call("parse_crash_report").error().message.starts_with("读取崩溃报告失败: "));
    opener.fail_with("denied");
    // The same undecodable report still gets as far as the opener, so opening does not depend on
    // the text being readable.
    EXPECT_EQ(call("open_crash_log_file").error().message, "打开崩溃日志失败: denied");
}

}  // namespace
}  // namespace orvel::launch
