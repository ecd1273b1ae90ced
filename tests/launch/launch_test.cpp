/*
 * Launches a small installed version through a shell script posing as Java, or through a real Java
 * program, and checks what the player and the page would see. A test picks the process, starts it
 * with the `launch_game` command or by a direct call with its own environment, then waits for the
 * exit event. Only after that does it compare the recorded argument vector, the `launch-status`
 * stages and the log text, since the game runs beside the test. Three paths tie the two processes
 * together: the executable, the recording it writes, and the `quit` file that lets a waiting game
 * end.
 */
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "launch/game_process.h"
#include "launch/offline_identity.h"
#include "launch_fixture.h"

namespace orvel::launch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;
using testing::read_file;
using testing::RecordedEvent;
using testing::write_file;

// Upper limit for waiting on an event, meant for slow machines. It is no measure of how long a
// launch should take.
constexpr auto GENEROUS = 60s;

// A payload without a stage becomes an empty string, so it still shows up as an extra entry when
// the list is compared.
Strings stages(const std::vector<Json>& payloads) {
    Strings out;
    for (const auto& p : payloads) out.push_back(p.value("stage", ""));
    return out;
}

// Works on the event list itself, because the predicates given to `wait_until` receive that list.
bool has_stage(const std::vector<RecordedEvent>& events, const std::string& stage) {
    for (const auto& e : events)
        if (e.name == "launch-status" && e.payload.value("stage", "") == stage) return true;
    return false;
}

// Accepts both ways of ending, so an unexpected abnormal exit stops the wait at once and the later
// comparison shows the wrong stage.
bool ended(const std::vector<RecordedEvent>& events) {
    return has_stage(events, "游戏已退出") || has_stage(events, "游戏异常退出");
}

// Holds one installed version named `fixture` and the helpers to run it. `SetUp` only chooses the
// path of the fake Java; a test that needs the executable has to call `fake_java` first.
class Launch : public testing::LaunchFixture {
protected:
    void SetUp() override {
        LaunchFixture::SetUp();
        // The document names no libraries, so the class path comes down to the client jar alone,
        // and the expected command line stays short enough to write out.
        write_version("fixture", Json::parse(R"({
          "id": "fixture", "mainClass": "orvel.fixture.FixtureGame", "assetIndex": {"id": "17"},
          "arguments": {"game": ["--username", "${auth_player_name}", "--accessToken", "${auth_access_token}",
                                 "--gameDir", "${game_directory}"],
                        "jvm": ["-Djava.library.path=${natives_directory}", "-cp", "${classpath}"]}
        })"));
        // Plain text is enough for the jar, since the shell script never opens it. The asset index
        // below lists no objects, so no asset files have to be laid out.
        write_file(version_dir("fixture") / "fixture.jar", "client");
        write_file(game_dir() / "assets/indexes/17.json", R"({"objects": {}})");
        // The `bin/java` layout matters: a test later puts a `release` file two levels up, in
        // `fake-jdk`, to give this Java a version.
        java = home.path() / "fake-jdk" / "bin" / "java";
        record = home.path() / "argv.bin";
        quit = home.path() / "quit";
    }

    // A fake Java that records its arguments and then runs `then` (shell) before exiting with `code`.
    void fake_java(int code = 0, const std::string& then = "") {
        // A NUL after each argument keeps spaces and empty arguments intact, and `$0` puts the
        // Java path first. The redirection covers the whole loop, so a second launch replaces the
        // recording instead of adding to it. Recording comes before `then`, so it is there even
        // when `then` kills the shell.
        testing::make_executable(java, "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\0' \"$a\"; done > '" +
                                           record.string() + "'\npwd > '" + record.string() + ".cwd'\n" + then +
                                           "\nexit " + std::to_string(code) + "\n");
    }
    // Polls for the `quit` file, at most 1200 times with 0.05 s between, about 60 s. The bound
    // keeps a failed test from leaving a shell running forever.
    std::string wait_for_quit() const {
        return "i=0; while [ ! -e '" + quit.string() + "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done";
    }

    // For direct calls of `launch_game`, where a test needs its own log, settings or probes. By
    // default no Java is discovered and no window is ever seen; tests replace those two functions.
    // The game slot is the one the registered commands use, so `is_game_running` also answers for
    // a game started this way.
    LaunchEnvironment environment(Diagnostics& log, AppConfig config = AppConfig::fresh()) {
        return LaunchEnvironment{.game_dir = game_dir(),
                                 .config = std::move(config),
                                 .events = events,
                                 .timings = timings.launch,
                                 .log = log,
                                 .game = game,
                                 .find_java = [] { return Strings{}; },
                                 .has_window = [](int) { return false; }};
    }

    // After the test let the game go: the three stages in order, the pid, the exit code, the flag.
    void expect_started_then_exited(int exit_code) {
        // Also stops on an ended game: one that dies before its window then fails the checks below
        // at once rather than after the full limit.
        ASSERT_TRUE(events.wait_until([](const auto& e) { return has_stage(e, "游戏已启动") || ended(e); }, GENEROUS));
        EXPECT_EQ(call("is_game_running"), Json(true));
        // The file may appear only after the running check above. Written earlier, it could let
        // the game exit before the question is asked.
        write_file(quit, "");
        wait_until_ended();
        auto payloads = events.payloads("launch-status");
        // Must be an assertion that returns, because the lines below index the second and third
        // payloads.
        ASSERT_EQ(stages(payloads), (Strings{"正在启动 Minecraft...", "游戏已启动", "游戏已退出"}));
        EXPECT_GT(payloads[1]["pid"].get<int>(), 0);
        EXPECT_EQ(payloads[2]["exit_code"], exit_code);
        // Asked right after the exit event without another wait, so the running flag has to be
        // cleared by the time that event is visible.
        EXPECT_EQ(call("is_game_running"), Json(false));
    }

    // A failed assertion here leaves only this helper, not the test that called it, so callers
    // still check the stages themselves.
    void wait_until_ended() {
        ASSERT_TRUE(events.wait_until(ended, GENEROUS)) << ::testing::PrintToString(stages(events.payloads("launch-status")));
    }

    fs::path java, record, quit;
};

TEST_F(Launch, RequestChecksComeFirstAndSendNothing) {
    // Both fields are blank here, which fixes the order: the version is reported before the player
    // name. Blanks alone count as empty.
    EXPECT_EQ(call("launch_game", {{"version", "  "}, {"username", ""}}).error().message, "版本号不能为空");
    EXPECT_EQ(call("launch_game", {{"version", "fixture"}, {"username", " \t"}}).error().message, "玩家名不能为空");
    EXPECT_EQ(call("launch_game", {{"version", "absent"}, {"username", "Steve"}}).error().message,
              "版本 absent 未安装，请先下载");
    EXPECT_TRUE(events.events().empty());
    EXPECT_EQ(call("is_game_running"), Json(false));
}

TEST_F(Launch, FakeJavaGetsTheWholeCommandLineInTheVersionFolder) {
    fake_java(7);
    // The two spaces between the options are deliberate: they must yield two arguments with no
    // empty one in between.
    ASSERT_TRUE(state->update_config([](AppConfig& c) { c.java_args = "-Dextra=1  -XX:+UseG1GC"; }));
    auto answer = call("launch_game", {{"version", "fixture"}, {"username", "Steve"}, {"javaPath", java.string()},
                                       {"maxMemory", 1234}});
    ASSERT_EQ(answer, Json(nullptr)) << answer.error().message;
    wait_until_ended();

    auto payloads = events.payloads("launch-status");
    EXPECT_EQ(payloads.front(), Json({{"stage", "正在启动 Minecraft..."}}));
    EXPECT_EQ(payloads.back(), Json({{"stage", "游戏已退出"}, {"exit_code", 7}}));
    EXPECT_EQ(call("is_game_running"), Json(false));

    auto dir = version_dir("fixture").string();
    auto uuid = offline_uuid("Steve");
    auto natives = dir + "/natives";
    // The order is part of the check: the document's JVM arguments, the memory limit from the
    // request (1234 gives `-Xmx1234M`), the launcher's properties, the user's options, the main
    // class, then the game arguments. Offline, the access token is the player's offline uuid.
    EXPECT_EQ(testing::read_recorded_argv(record),
              (Strings{java.string(), "-Djava.library.path=" + natives, "-cp", dir + "/fixture.jar", "-Xmx1234M",
                       "-Dminecraft.launcher.brand=Orvel", "-Dminecraft.launcher.version=0.1.0", "-Dlog4j2.formatMsgNoLookups=true", "-Dextra=1", "-XX:+UseG1GC", "orvel.fixture.FixtureGame",
                       "--username", "Steve", "--accessToken", uuid, "--gameDir", dir}));
    // The game runs in its version folder, not in the shared game folder; the newline comes from
    // `pwd`.
    EXPECT_EQ(read_file(record.string() + ".cwd"), dir + "\n");
    for (const char* sub : {"mods", "saves", "resourcepacks", "screenshots", "logs", "crash-reports"})
        EXPECT_TRUE(fs::is_directory(version_dir("fixture") / sub)) << sub;
    EXPECT_TRUE(fs::exists(game_dir() / "options.txt"));
    EXPECT_TRUE(fs::exists(version_dir("fixture") / "options.txt"));
}

TEST_F(Launch, JavaChoiceRequestThenSettingsThenDiscovery) {
    fake_java();
    testing::DiagnosticsBuffer log;
    AppConfig config = AppConfig::fresh();
    config.java_path = java.string();
    ASSERT_TRUE(launch_game({.version = "fixture", .username = "Steve"}, environment(log, config)));
    wait_until_ended();
    EXPECT_NE(log.text().find("java_exec: " + java.string() + "\n"), std::string::npos);

    // Nothing configured: discovery's runtime of the major the version needs (8 for an id of no
    // known shape and a document naming none).
    events.clear();
    // Version 1.8.0_392 counts as Java 8, the major this document falls back to, so discovery's
    // candidate fits.
    write_file(java.parent_path().parent_path() / "release", "JAVA_VERSION=\"1.8.0_392\"\n");
    auto env = environment(log);
    env.find_java = [&] { return Strings{java.string()}; };
    ASSERT_TRUE(launch_game({.version = "fixture", .username = "Steve"}, env));
    wait_until_ended();
    EXPECT_EQ(testing::read_recorded_argv(record).front(), java.string());
}

TEST_F(Launch, JavaThatCannotStartFailsAfterTheFirstStage) {
    ASSERT_TRUE(state->update_config([](AppConfig& c) { c.java_path = ""; }));  // set, but empty: used as is
    auto answer = call("launch_game", {{"version", "fixture"}, {"username", "Steve"}});
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().message.starts_with("启动游戏失败: ")) << answer.error().message;
    EXPECT_TRUE(answer.error().message.ends_with(
        "\n请先安装 Java（26.2 需要 JDK 25，1.20~1.21 需要 JDK 21），或在设置中手动指定 Java 路径"));
    // The first stage goes out before the process is started, so a failed start leaves exactly
    // this one and no exit event.
    EXPECT_EQ(stages(events.payloads("launch-status")), Strings{"正在启动 Minecraft..."});
    EXPECT_EQ(call("is_game_running"), Json(false));

    auto missing = call("launch_game", {{"version", "fixture"}, {"username", "Steve"}, {"javaPath", "/no/such/java"}});
    EXPECT_TRUE(missing.error().message.starts_with("启动游戏失败: No such file or directory")) << missing.error().message;
}

TEST_F(Launch, KilledBySignalGivesMinusOne) {
    // `$$` is the shell's own pid, the very process the launcher started. A process killed by a
    // signal has no exit code, hence the -1 below, still under the ordinary exit stage.
    fake_java(0, "kill -9 $$");
    ASSERT_EQ(call("launch_game", {{"version", "fixture"}, {"username", "Steve"}, {"javaPath", java.string()}}), Json(nullptr));
    wait_until_ended();
    EXPECT_EQ(events.payloads("launch-status").back(), Json({{"stage", "游戏已退出"}, {"exit_code", -1}}));
}

TEST_F(Launch, StoredAccessTokenReachesTheGameButNoDiagnosticLine) {
    fake_java();
    testing::DiagnosticsBuffer log;
    AppConfig config = AppConfig::fresh();
    config.ms_uuid = "0123456789abcdef0123456789abcdef";
    config.ms_access_token = "eyJ-secret-token";
    ASSERT_TRUE(launch_game({.version = "fixture", .username = "Steve", .java_path = java.string()}, environment(log, config)));
    wait_until_ended();
    auto argv = testing::read_recorded_argv(record);
    // Both halves are needed: masking must touch the logged text only, while the process gets the
    // real token.
    EXPECT_NE(std::find(argv.begin(), argv.end(), "eyJ-secret-token"), argv.end());
    const std::string text = log.text();
    EXPECT_EQ(text.find("eyJ-secret-token"), std::string::npos) << text;
    EXPECT_NE(text.find(" --accessToken *** "), std::string::npos) << text;
    EXPECT_TRUE(text.starts_with("========== launch_game 被调用 ==========\nversion: 'fixture', username: 'Steve'\n")) << text;
    EXPECT_NE(text.find("[启动] 完整命令: " + java.string() + " -Djava.library.path="), std::string::npos) << text;
}

// The session id of older versions carries the token too: the game gets it, no line shows it.
TEST_F(Launch, StoredAccessTokenInTheLegacySessionIsMaskedToo) {
    fake_java();
    write_version("legacy", Json::parse(R"({"id": "legacy", "mainClass": "net.minecraft.client.Minecraft",
      "minecraftArguments": "${auth_player_name} ${auth_session} --gameDir ${game_directory}"})"));
    write_file(version_dir("legacy") / "legacy.jar", "client");
    testing::DiagnosticsBuffer log;
    AppConfig config = AppConfig::fresh();
    config.ms_uuid = "0123456789abcdef0123456789abcdef";
    config.ms_access_token = "eyJ-secret-token";
    ASSERT_TRUE(launch_game({.version = "legacy", .username = "Steve", .java_path = java.string()}, environment(log, config)));
    wait_until_ended();
    auto argv = testing::read_recorded_argv(record);
    // The session has the form `token:<access token>:<uuid>`. In the log only the middle part is
    // replaced, so the uuid stays readable.
    EXPECT_NE(std::find(argv.begin(), argv.end(), "token:eyJ-secret-token:0123456789abcdef0123456789abcdef"), argv.end());
    EXPECT_EQ(log.text().find("eyJ-secret-token"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find(" Steve token:***:0123456789abcdef0123456789abcdef "), std::string::npos) << log.text();
}

TEST_F(Launch, WindowSeenThenExitInThisOrder) {
    fake_java(3, wait_for_quit());
    testing::DiagnosticsBuffer log;
    auto env = environment(log);
    env.has_window = [](int) { return true; };
    ASSERT_TRUE(launch_game({.version = "fixture", .username = "Steve", .java_path = java.string()}, env));
    expect_started_then_exited(3);
}

TEST_F(Launch, GameEndingBeforeAnyWindowIsNeverAnnouncedAsStarted) {
    fake_java(0);
    // The sleep below starts after the game has ended and lasts 3.5 s, so it outlasts this 3 s
    // limit, at which a game still running would be announced as started.
    timings.launch.window_limit = 3s;
    ASSERT_EQ(call("launch_game", {{"version", "fixture"}, {"username", "Steve"}, {"javaPath", java.string()}}), Json(nullptr));
    wait_until_ended();
    // Past the window limit: still nothing more (the watcher saw the game end and stopped).
    std::this_thread::sleep_for(3500ms);
    EXPECT_EQ(stages(events.payloads("launch-status")), (Strings{"正在启动 Minecraft...", "游戏已退出"}));
}

TEST_F(Launch, SmallCommandsThroughTheTable) {
    EXPECT_EQ(call("get_required_java", {{"version", "1.20.5"}}), Json(21));
    EXPECT_EQ(call("get_required_java", {{"version", "1.8.9"}}), Json(8));
    // An installed version: what its documents say, its parent's included; else its game version's.
    write_version("1.20.1", Json::parse(R"({"id": "1.20.1", "javaVersion": {"component": "java-runtime-gamma", "majorVersion": 17}})"));
    // Neither its name nor its own document tells a Java version, so the 17 can only come from the
    // parent.
    write_version("My pack", Json::parse(R"({"id": "My pack", "inheritsFrom": "1.20.1"})"));
    write_version("forge-40.2.0", Json::parse(R"({"id": "forge-40.2.0", "inheritsFrom": "1.18.2"})"));
    EXPECT_EQ(call("get_required_java", {{"version", "My pack"}}), Json(17));
    EXPECT_EQ(call("get_required_java", {{"version", "forge-40.2.0"}}), Json(17));  // by the parent it names
    EXPECT_EQ(call("get_offline_uuid", {{"username", " abc "}}),
              Json::parse(R"({"uuid":"3d5cec06-bd15-31fa-982f-5dac8c06f1c7","skinIndex":1,"skinName":"ari","slim":true})"));
    EXPECT_EQ(call("get_offline_uuid", {{"username", " "}}).error().message, "玩家名不能为空");
    auto paths = call("get_java_paths");
    // The list depends on the machine, so only its shape is checked, and only once there is a
    // value to look into.
    ASSERT_TRUE(paths);
    EXPECT_TRUE(paths->is_array());
    EXPECT_FALSE(call("launch_game", {{"version", "fixture"}, {"username", "Steve"}, {"maxMemory", -1}}));
    EXPECT_TRUE(events.events().empty());
}

// The stand-in game: a real Java program of our own, built by the test build.
class RealGame : public Launch {
protected:
    void SetUp() override {
        Launch::SetUp();
#ifndef ORVEL_FIXTURE_GAME_JAR
        GTEST_SKIP() << "no JDK at build time";
#else
        if (!fs::exists(ORVEL_FIXTURE_GAME_JAR)) GTEST_SKIP() << "fixture game not built";
        // Replaces the text placeholder that `Launch::SetUp` wrote; without `overwrite_existing`
        // the copy would fail on the existing file.
        fs::copy_file(ORVEL_FIXTURE_GAME_JAR, version_dir("fixture") / "fixture.jar", fs::copy_options::overwrite_existing);
        ASSERT_TRUE(state->update_config([&](AppConfig& c) {
            // Passed as system properties through the user's Java options, so the game arguments
            // stay as the document gives them. The 5 is the exit code the tests below expect.
            c.java_args = "-Dfixture.exit=5 -Dfixture.record=" + record.string() + " -Dfixture.quit=" + quit.string();
        }));
#endif
    }

    // The machine's own Java (17 on the test machines), found on the search path.
    Result<Json> launch() {
        return call("launch_game", {{"version", "fixture"}, {"username", "Steve"}, {"javaPath", "java"}});
    }
};

TEST_F(RealGame, WindowShownThenExitCode) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    ASSERT_EQ(launch(), Json(nullptr));
    EXPECT_EQ(call("is_game_running"), Json(true));
    expect_started_then_exited(5);
    // Unlike the shell script's recording, this one starts at the game arguments: a Java program's
    // `main` sees neither the Java path nor the JVM options.
    EXPECT_EQ(testing::read_recorded_argv(record),
              (Strings{"--username", "Steve", "--accessToken", offline_uuid("Steve"), "--gameDir",
                       version_dir("fixture").string()}));
}

TEST_F(RealGame, WithoutDisplayStartedByTheTimeOut) {
    std::optional<std::string> display;
    // Copied into a string, because the pointer from `getenv` may not outlive the change to the
    // environment.
    if (const char* d = std::getenv("DISPLAY")) display = d;
    ::unsetenv("DISPLAY");  // for the game and for the window lookup alike
    timings.launch.window_limit = 2s;
    auto answer = launch();
    // Restored before the assertion, so a failed launch cannot leave later tests in this process
    // without a display.
    if (display) ::setenv("DISPLAY", display->c_str(), 1);
    ASSERT_EQ(answer, Json(nullptr)) << answer.error().message;
    expect_started_then_exited(5);
}

}  // namespace
}  // namespace orvel::launch
