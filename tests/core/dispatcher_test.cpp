#include <atomic>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core_fixture.h"
#include "core/app_version.h"
#include "platform/runtime.h"

namespace orvel {
namespace {

using namespace std::chrono_literals;

TEST(CommandNames, SeventyTwoDistinctNamesWithThreeOnTheMainThread) {
    std::set<std::string_view> distinct(COMMAND_NAMES.begin(), COMMAND_NAMES.end());
    EXPECT_EQ(distinct.size(), 73u);
    EXPECT_EQ(COMMAND_NAMES.front(), "touchbar_set_progress");
    EXPECT_EQ(COMMAND_NAMES[14], "get_app_version");
    EXPECT_EQ(COMMAND_NAMES.back(), "music_import_paths");
    std::set<std::string_view> main_thread;
    for (auto name : COMMAND_NAMES) {
        // The page calls commands by these exact names: snake_case words, nothing else.
        bool snake = !name.empty() && name.front() != '_' && name.back() != '_' &&
                     name.find("__") == std::string_view::npos;
        for (char c : name) snake = snake && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
        EXPECT_TRUE(snake) << name;
        if (command_run_on(name) == RunOn::main) main_thread.insert(name);
    }
    // plugin_open_dir waits on the system opener, which may wait on the desktop, and plugin_delete on a
    // scan in progress: never on the main thread.
    EXPECT_EQ(main_thread, (std::set<std::string_view>{"get_app_version", "is_game_running", "plugin_set_enabled"}));
    EXPECT_EQ(command_run_on("Logout"), std::nullopt);
}

// Returns once every worker has been inside one of its tasks at the same moment: whatever a task
// started before then has finished, so nothing it was going to send is still on its way.
bool drain_workers() {
    struct Barrier {
        std::mutex mutex;  // guards arrived and open
        std::condition_variable changed;
        unsigned arrived = 0;
        bool open = false;
    };
    auto barrier = std::make_shared<Barrier>();
    const unsigned workers = runtime::worker_count();
    for (unsigned i = 0; i < workers; ++i)
        runtime::spawn([barrier, workers] {
            std::unique_lock lock(barrier->mutex);
            if (++barrier->arrived == workers) {
                barrier->open = true;
                barrier->changed.notify_all();
            }
            barrier->changed.wait_for(lock, 30s, [&] { return barrier->open; });
        });
    std::unique_lock lock(barrier->mutex);
    return barrier->changed.wait_for(lock, 30s, [&] { return barrier->open; });
}

// Collects the one answer of an invocation and where it came from.
struct Answer {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Result<Json>> replies;
    std::thread::id thread;

    std::function<void(Result<Json>)> sink() {
        return [this](Result<Json> r) {
            // Notified under the lock: the waiter may destroy this answer as soon as it sees the reply.
            std::lock_guard lock(mutex);
            replies.push_back(std::move(r));
            thread = std::this_thread::get_id();
            arrived.notify_all();
        };
    }
    bool wait(std::chrono::milliseconds limit = 30s) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, limit, [this] { return !replies.empty(); });
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return replies.size();
    }
};

class Dispatcher : public testing::CoreFixture {};

TEST_F(Dispatcher, UnknownAndNearMissNamesAreNotFound) {
    for (std::string name : {"Logout", "logout ", " get_config", "get_config\n", "", "nonexistent_command"}) {
        auto direct = call(name);
        ASSERT_FALSE(direct) << name;
        EXPECT_EQ(direct.error().message, "Command " + name + " not found");
        Answer answer;
        invoke(table, name, Json::object(), *context, answer.sink());
        ASSERT_EQ(answer.count(), 1u) << "answered at once, on the calling thread";
        EXPECT_EQ(answer.replies[0].error().message, "Command " + name + " not found");
    }
    // A real name whose subsystem has not registered yet is rejected the same way.
    EXPECT_EQ(call("logout").error().message, "Command logout not found");
}

// A handler per argument kind, so every decoder is reached through a real command name.
class ArgumentDecoding : public ::testing::Test {
protected:
    void SetUp() override {
        auto record = [this](const Json& seen) {
            ran++;
            last = seen;
        };
        table.add("search_mods", RunOn::task, [record](CommandContext&, const Args& a) -> Result<Json> {
            ORVEL_TRY(query, a.text("query"));
            ORVEL_TRY(offset, a.whole("offset"));
            ORVEL_TRY(limit, a.whole("limit"));
            record({query, offset, limit});
            return Json(nullptr);
        });
        table.add("toggle_mod", RunOn::task, [record](CommandContext&, const Args& a) -> Result<Json> {
            ORVEL_TRY(enabled, a.boolean("enabled"));
            record(enabled);
            return Json(nullptr);
        });
        table.add("launch_game", RunOn::task, [record](CommandContext&, const Args& a) -> Result<Json> {
            ORVEL_TRY(version, a.text("version"));
            ORVEL_TRY(java, a.optional_text("javaPath"));
            ORVEL_TRY(memory, a.optional_whole("maxMemory"));
            record({version, java ? Json(*java) : Json(nullptr), memory ? Json(*memory) : Json(nullptr)});
            return Json(nullptr);
        });
        table.add("touchbar_set_progress", RunOn::task, [record](CommandContext&, const Args& a) -> Result<Json> {
            ORVEL_TRY(progress, a.number("progress"));
            record(progress);
            return Json(nullptr);
        });
        table.add("terracotta_host", RunOn::task, [record](CommandContext&, const Args& a) -> Result<Json> {
            ORVEL_TRY(nodes, a.optional_text_list("customNodes"));
            record(nodes ? Json(*nodes) : Json(nullptr));
            return Json(nullptr);
        });
        table.add("music_import_paths", RunOn::task, [record](CommandContext&, const Args& a) -> Result<Json> {
            ORVEL_TRY(paths, a.text_list("paths"));
            record(paths);
            return Json(nullptr);
        });
        table.add("download_game", RunOn::task, [record](CommandContext&, const Args& a) -> Result<Json> {
            ORVEL_TRY(config, a.value("config"));
            if (!config.is_object()) return a.invalid("config", "应为对象");
            record(config);
            return Json(nullptr);
        });
    }
    Result<Json> call(const std::string& name, const Json& args) { return dispatch(table, name, args, *context); }

    testing::TempHome home;
    AppState state{home.game_dir() / "orvel_config.json", home.game_dir(), AppConfig::fresh(), std::make_shared<MemoryCredentialStore>()};
    testing::EventRecorder events;
    testing::RecordingOpener opener;
    std::unique_ptr<CommandContext> context = std::make_unique<CommandContext>(
        CommandContext{state, events, opener, testing::offline_endpoints(), production_timings(), nullptr});
    CommandTable table;
    int ran = 0;
    Json last;
};

struct RejectedArgs {
    const char* name;
    const char* command;
    Json args;
    const char* key;
};

class ArgumentRejected : public ArgumentDecoding, public ::testing::WithParamInterface<RejectedArgs> {};

TEST_P(ArgumentRejected, NamesTheKeyAndTheCommandAndSkipsTheHandler) {
    auto result = call(GetParam().command, GetParam().args);
    ASSERT_FALSE(result);
    const auto& message = result.error().message;
    EXPECT_NE(message.find(std::string("`") + GetParam().key + "`"), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().command), std::string::npos) << message;
    EXPECT_EQ(ran, 0);
}

const Json SEARCH = {{"query", "sodium"}, {"offset", 0}, {"limit", 20}};
Json search_with(const char* key, Json value) {
    Json args = SEARCH;
    args[key] = std::move(value);
    return args;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentRejected,
    ::testing::Values(
        RejectedArgs{"missing_text", "search_mods", {{"offset", 0}, {"limit", 20}}, "query"},
        RejectedArgs{"text_as_number", "search_mods", search_with("query", 5), "query"},
        RejectedArgs{"required_null", "search_mods", search_with("query", nullptr), "query"},
        RejectedArgs{"limit_negative", "search_mods", search_with("limit", -1), "limit"},
        RejectedArgs{"limit_fraction", "search_mods", search_with("limit", 2.5), "limit"},
        RejectedArgs{"limit_past_32_bits", "search_mods", search_with("limit", 4294967296ull), "limit"},
        RejectedArgs{"limit_as_text", "search_mods", search_with("limit", "20"), "limit"},
        RejectedArgs{"bool_as_text", "toggle_mod", {{"enabled", "true"}}, "enabled"},
        RejectedArgs{"bool_as_number", "toggle_mod", {{"enabled", 1}}, "enabled"},
        RejectedArgs{"optional_wrong_type", "launch_game", {{"version", "1.20.1"}, {"javaPath", 8}}, "javaPath"},
        RejectedArgs{"optional_whole_negative", "launch_game", {{"version", "1.20.1"}, {"maxMemory", -4}},
                     "maxMemory"},
        RejectedArgs{"number_as_text", "touchbar_set_progress", {{"progress", "50"}}, "progress"},
        RejectedArgs{"list_with_number", "music_import_paths", {{"paths", {"a", 1}}}, "paths"},
        RejectedArgs{"list_missing", "music_import_paths", Json::object(), "paths"},
        RejectedArgs{"optional_list_not_array", "terracotta_host", {{"customNodes", "node"}}, "customNodes"},
        RejectedArgs{"record_missing", "download_game", Json::object(), "config"},
        RejectedArgs{"record_wrong_shape", "download_game", {{"config", 3}}, "config"},
        RejectedArgs{"args_not_an_object", "search_mods", Json::array({1, 2}), "query"},
        RejectedArgs{"nul_in_text", "launch_game", {{"version", std::string("okver\0/../../x", 15)}}, "version"},
        RejectedArgs{"nul_in_optional_text", "launch_game", {{"version", "v"}, {"javaPath", std::string("/j\0x", 4)}},
                     "javaPath"},
        RejectedArgs{"nul_in_list", "music_import_paths", {{"paths", {"a", std::string("b\0c", 3)}}}, "paths"},
        RejectedArgs{"nul_deep_in_a_record", "download_game",
                     {{"config", {{"game", {{"folder", std::string("x\0", 2)}}}}}}, "config.game.folder"},
        RejectedArgs{"nul_in_a_key_of_a_record", "download_game", {{"config", {{std::string("a\0b", 3), 1}}}}, "config"},
        RejectedArgs{"nul_in_an_argument_not_read", "search_mods", search_with("unexpected", std::string("\0", 1)),
                     "unexpected"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every command, whatever it does with its arguments, never sees a text holding NUL: a path such as
// "okver\0/../../x" would reach the system cut short at the NUL.
TEST_F(ArgumentDecoding, ATextHoldingNulIsRefusedForEveryCommand) {
    CommandTable every;
    std::atomic<int> handled{0};
    for (auto name : COMMAND_NAMES) {
        auto run_on = command_run_on(name);
        ASSERT_TRUE(run_on);
        every.add(name, *run_on, [&](CommandContext&, const Args&) -> Result<Json> {
            ++handled;
            return Json(nullptr);
        });
    }
    for (auto name : COMMAND_NAMES) {
        auto result = dispatch(every, std::string(name), {{"savePath", std::string("okver\0/../../x", 15)}}, *context);
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error().message, fmt::format("命令 {} 的参数 `savePath` 无效: 文本中含有 NUL 字符", name));
        EXPECT_TRUE(dispatch(every, std::string(name), {{"savePath", "okver/x"}}, *context)) << name;
    }
    EXPECT_EQ(handled, static_cast<int>(COMMAND_NAMES.size())) << "only the clean calls ran";
}

TEST_F(ArgumentDecoding, OptionalIsMissingOrNullAndExtraKeysAreIgnored) {
    ASSERT_TRUE(call("launch_game", {{"version", "1.20.1"}, {"username", "S"}}));
    EXPECT_EQ(last, Json({"1.20.1", nullptr, nullptr}));
    ASSERT_TRUE(call("launch_game", {{"version", "1.20.1"}, {"javaPath", nullptr}, {"maxMemory", nullptr}}));
    EXPECT_EQ(last, Json({"1.20.1", nullptr, nullptr}));
    ASSERT_TRUE(call("launch_game", {{"version", "1.20.1"}, {"javaPath", "/j"}, {"maxMemory", 4294967295u}}));
    EXPECT_EQ(last, Json({"1.20.1", "/j", 4294967295u}));
    ASSERT_TRUE(call("search_mods", search_with("unexpected", {{"deep", true}})));
    EXPECT_EQ(last, Json({"sodium", 0, 20}));
    ASSERT_TRUE(call("touchbar_set_progress", {{"progress", 42.5}}));
    EXPECT_EQ(last, Json(42.5));
    ASSERT_TRUE(call("terracotta_host", Json(nullptr)));  // the page may send no arguments at all
    EXPECT_TRUE(last.is_null());
    ASSERT_TRUE(call("terracotta_host", {{"customNodes", {"a", "b"}}}));
    EXPECT_EQ(last, Json({"a", "b"}));
    EXPECT_EQ(ran, 7);
}

TEST_F(ArgumentDecoding, ThrowingHandlerIsAnsweredOnceWithAMessage) {
    table.add("get_versions", RunOn::task, [](CommandContext&, const Args&) -> Result<Json> {
        throw std::runtime_error("boom");
    });
    table.add("is_game_running", RunOn::main, [](CommandContext&, const Args&) -> Result<Json> { throw 42; });
    Answer task_answer;
    invoke(table, "get_versions", Json::object(), *context, task_answer.sink());
    ASSERT_TRUE(task_answer.wait());
    Answer main_answer;
    invoke(table, "is_game_running", Json::object(), *context, main_answer.sink());
    ASSERT_EQ(main_answer.count(), 1u);
    EXPECT_NE(task_answer.replies[0].error().message.find("boom"), std::string::npos);
    EXPECT_FALSE(main_answer.replies[0].error().message.empty());
    ASSERT_TRUE(drain_workers());  // the throwing task has ended: any second answer is in by now
    EXPECT_EQ(task_answer.count(), 1u);
}

// A deferred command gives its worker back as soon as its handler returns: calls waiting for their
// answer, more of them than there are workers, hold up no other command. Whatever its handler does
// (answers later from another thread, answers twice, throws before or after answering), each call is
// answered exactly once.
TEST_F(ArgumentDecoding, DeferredCommandsHoldNoWorkerAndAnswerExactlyOnce) {
    std::mutex parked_mutex;  // guards parked
    std::vector<orvel::Answer> parked;
    table.add_deferred("plugin_ui_event", [&](CommandContext&, const Args& a, orvel::Answer answer) {
        if (auto id = a.text("id"); !id) return answer(tl::unexpected(id.error()));
        std::lock_guard lock(parked_mutex);
        parked.push_back(std::move(answer));
    });
    table.add_deferred("plugin_emit_event", [](CommandContext&, const Args& a, orvel::Answer answer) {
        const auto how = a.text("event");
        if (!how) return answer(tl::unexpected(how.error()));
        if (*how == "throw-first") throw std::runtime_error("before");
        answer(Json("first"));
        answer(Json("second"));
        if (*how == "throw-after") throw std::runtime_error("after");
    });
    table.add("get_versions", RunOn::task, [](CommandContext&, const Args&) -> Result<Json> { return Json("free"); });

    const unsigned crowd = runtime::worker_count() * 2;
    std::vector<std::unique_ptr<Answer>> waiting;
    for (unsigned i = 0; i < crowd; ++i) {
        waiting.push_back(std::make_unique<Answer>());
        invoke(table, "plugin_ui_event", {{"id", std::to_string(i)}}, *context, waiting.back()->sink());
    }
    Answer other;
    invoke(table, "get_versions", Json::object(), *context, other.sink());
    ASSERT_TRUE(other.wait()) << "a command waited behind deferred calls that had not answered yet";
    EXPECT_EQ(*other.replies[0], Json("free"));

    // Answered from a thread of the test's, long after their handlers returned.
    for (int waited = 0; waited < 3000; ++waited) {
        {
            std::lock_guard lock(parked_mutex);
            if (parked.size() == crowd) break;
        }
        std::this_thread::sleep_for(10ms);
    }
    std::thread later([&] {
        std::lock_guard lock(parked_mutex);
        for (auto& answer : parked) answer(Json("later"));
    });
    later.join();
    for (auto& answer : waiting) {
        ASSERT_TRUE(answer->wait());
        EXPECT_EQ(*answer->replies[0], Json("later"));
    }

    struct Case {
        const char* event;
        std::string expected;  // the one answer's value, or its message
        bool ok;
    };
    for (const Case& c : {Case{"answer-twice", "first", true}, Case{"throw-after", "first", true},
                          Case{"throw-first", "命令 plugin_emit_event 执行失败: before", false}}) {
        Answer answer;
        invoke(table, "plugin_emit_event", {{"event", c.event}}, *context, answer.sink());
        ASSERT_TRUE(answer.wait()) << c.event;
        ASSERT_EQ(answer.replies[0].has_value(), c.ok) << c.event;
        EXPECT_EQ(c.ok ? answer.replies[0]->get<std::string>() : answer.replies[0].error().message, c.expected) << c.event;
        ASSERT_TRUE(drain_workers());
        EXPECT_EQ(answer.count(), 1u) << c.event;
        // The transport-free form waits for the same one answer.
        auto direct = dispatch(table, "plugin_emit_event", {{"event", c.event}}, *context);
        EXPECT_EQ(direct.has_value(), c.ok) << c.event;
    }
}

TEST_F(ArgumentDecoding, MainThreadCommandsAnswerWhileEveryWorkerIsBlocked) {
    std::latch release(1);
    std::atomic<int> started{0};
    table.add("get_versions", RunOn::task, [&](CommandContext&, const Args&) -> Result<Json> {
        started++;
        release.wait();
        return Json("done");
    });
    // The three main-thread commands; the real plugin and launch handlers come with their subsystems.
    register_core_commands(table);
    for (const char* name : {"is_game_running", "plugin_set_enabled"})
        table.add(name, RunOn::main, [](CommandContext&, const Args& a) -> Result<Json> { return Json(a.command()); });

    // Occupy every worker with a long command, as a stalled installation would.
    unsigned workers = runtime::worker_count();
    std::vector<std::unique_ptr<Answer>> long_calls;
    for (unsigned i = 0; i < workers; ++i) {
        long_calls.push_back(std::make_unique<Answer>());
        invoke(table, "get_versions", Json::object(), *context, long_calls.back()->sink());
    }
    for (int waited = 0; started < static_cast<int>(workers) && waited < 3000; ++waited) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(started.load(), static_cast<int>(workers));

    for (const char* name : {"get_app_version", "is_game_running", "plugin_set_enabled"}) {
        Answer answer;
        invoke(table, name, {{"id", "p"}, {"enabled", true}}, *context, answer.sink());
        ASSERT_EQ(answer.count(), 1u) << name << " must be answered before invoke returns";
        EXPECT_EQ(answer.thread, std::this_thread::get_id()) << name;
        ASSERT_TRUE(answer.replies[0]) << name;
    }
    Answer version;
    invoke(table, "get_app_version", Json::object(), *context, version.sink());
    EXPECT_EQ(*version.replies[0], Json(APP_VERSION));

    release.count_down();
    for (auto& answer : long_calls) {
        ASSERT_TRUE(answer->wait());
        EXPECT_EQ(answer->count(), 1u);
        EXPECT_NE(answer->thread, std::this_thread::get_id());
        EXPECT_EQ(*answer->replies[0], Json("done"));
    }
}

}  // namespace
}  // namespace orvel
