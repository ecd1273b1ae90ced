// What the page gets from the shell: event scripts (run in a real JavaScript engine), the window
// bridge's requests, and the languages and folders taken from the environment.
#include <gtest/gtest.h>

#include <jsc/jsc.h>

#include <pwd.h>
#include <unistd.h>

#include <map>
#include <vector>

#include "platform/shell/app_context.h"
#include "platform/shell/environment.h"
#include "platform/shell/page_script.h"
#include "platform/shell/window_bridge.h"
#include "support/fake_env.h"

namespace orvel::shell {
namespace {

using orvel::testing::fake_env;

// A bare JavaScript context with `window` = the global object.
struct Js {
    JSCContext* ctx = jsc_context_new();
    Js() { run("var window = globalThis;"); }
    ~Js() { g_object_unref(ctx); }
    std::string run(const std::string& code) {
        JSCValue* v = jsc_context_evaluate(ctx, code.c_str(), static_cast<gssize>(code.size()));
        JSCException* e = jsc_context_get_exception(ctx);
        EXPECT_EQ(e, nullptr) << (e ? jsc_exception_get_message(e) : "");
        gchar* json = jsc_value_to_json(v, 0);
        std::string out = json ? json : "undefined";
        g_free(json);
        g_object_unref(v);
        return out;
    }
};

TEST(PageScriptGate, KeepsEventsWhileNoPageHasCommittedAndReleasesThemInOrder) {
    PageScriptGate gate;
    EXPECT_FALSE(gate.admit("before the window"));
    gate.load_started();
    EXPECT_FALSE(gate.admit("while the page loads"));
    EXPECT_EQ(gate.load_committed(), (std::vector<std::string>{"before the window", "while the page loads"}));
    EXPECT_TRUE(gate.admit("page shown"));

    // A reload (the page's process ended): what is emitted meanwhile goes to the new document, not
    // to the one being left.
    gate.load_started();
    EXPECT_FALSE(gate.admit("during the reload"));
    EXPECT_EQ(gate.load_committed(), std::vector<std::string>{"during the reload"});
    EXPECT_TRUE(gate.load_committed().empty());
    EXPECT_TRUE(gate.admit("after the reload"));
}

TEST(EventScript, ReachesTheRegistryInOrderWithThePayloadIntact) {
    Js js;
    js.run("var seen = []; window.__orvelEvents = {dispatch: function (n, p) { seen.push([n, p]); }};");
    const Json tricky = {{"stage", "正在启动 Minecraft..."},
                         {"text", "\"); alert(1); (\"</script>\u2028\u2029\\"},
                         {"progress", 10}};
    js.run(event_script("launch-status", tricky));
    js.run(event_script("download-progress", Json{{"progress", 20}}));
    js.run(event_script("touchbar-action", Json("launch")));
    const Json seen = Json::parse(js.run("seen"));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0][0], "launch-status");
    EXPECT_EQ(seen[0][1], tricky);
    EXPECT_EQ(seen[1][1]["progress"], 20);
    EXPECT_EQ(seen[2], Json::parse(R"(["touchbar-action","launch"])"));
}

TEST(EventScript, WaitsWhileThePageHasNoRegistry) {
    Js js;
    js.run(event_script("download-progress", Json{{"progress", 1}}));
    js.run(event_script("launch-status", Json{{"stage", "游戏已启动"}}));
    EXPECT_EQ(Json::parse(js.run("window.__orvelPendingEvents")),
              Json::parse(R"([["download-progress",{"progress":1}],["launch-status",{"stage":"游戏已启动"}]])"));
}

TEST(MediaBaseScript, IsReadOnly) {
    Js js;
    js.run(media_base_script("http://127.0.0.1:4000/abc") + " 0;");
    js.run("try { window.__ORVEL_MEDIA_BASE__ = 'http://evil'; } catch (e) {}");
    EXPECT_EQ(js.run("window.__ORVEL_MEDIA_BASE__"), "\"http://127.0.0.1:4000/abc\"");
}

TEST(WindowRequests, DecodeWithTheirPermission) {
    auto open = parse_window_request(Json::parse(R"({"cmd":"open_dialog","args":{"title":"选择整合包",
        "multiple":false,"filters":[{"name":"Modpack","extensions":["mrpack","zip"]}]}})"));
    ASSERT_TRUE(open) << open.error().message;
    EXPECT_EQ(open->permission, "dialog:open");
    const auto& o = std::get<OpenDialogOptions>(open->request);
    EXPECT_EQ(o.title, "选择整合包");
    ASSERT_EQ(o.filters.size(), 1u);
    EXPECT_EQ(o.filters[0].extensions, (std::vector<std::string>{"mrpack", "zip"}));

    auto folder = parse_window_request(Json::parse(R"({"cmd":"open_dialog","args":{"directory":true}})"));
    ASSERT_TRUE(folder);
    EXPECT_TRUE(std::get<OpenDialogOptions>(folder->request).directory);

    auto drag = parse_window_request(Json::parse(R"({"cmd":"start_dragging"})"));
    ASSERT_TRUE(drag);
    EXPECT_EQ(drag->permission, "window:start_dragging");

    auto ask = parse_window_request(Json::parse(R"({"cmd":"message_dialog","args":{"message":"确定?","kind":"warning","ask":true}})"));
    ASSERT_TRUE(ask);
    EXPECT_EQ(std::get<MessageDialogOptions>(ask->request).kind, MessageKind::warning);
    EXPECT_TRUE(std::get<MessageDialogOptions>(ask->request).ask);
}

TEST(WindowRequests, RefuseWhatTheyCannotDo) {
    struct Case { const char* json; const char* message; };
    for (const Case& c : {
             Case{R"({"cmd":"run_shell","args":{}})", "窗口请求无效: 未知操作 run_shell"},
             Case{R"({"args":{}})", "窗口请求无效: 缺少 `cmd`"},
             Case{R"({"cmd":"open_path","args":{"path":"https://example.com"}})",
                  "打开路径失败: 不是本地绝对路径: https://example.com"},
             Case{R"({"cmd":"open_path","args":{"path":"relative/dir"}})", "打开路径失败: 不是本地绝对路径: relative/dir"},
             Case{R"({"cmd":"open_path","args":{}})", "缺少参数 `path`"},
             Case{R"({"cmd":"message_dialog","args":{"message":"x","kind":"fatal"}})", "参数 `kind` 无效: fatal"},
             Case{R"({"cmd":"open_dialog","args":{"filters":"zip"}})", "参数 `filters` 应为列表"},
             Case{R"({"cmd":"write_clipboard","args":{"text":5}})", "参数 `text` 应为文本"},
             Case{R"({"cmd":"automation_drop","args":{}})", "缺少参数 `uris`"},
             Case{R"({"cmd":"automation_drop","args":{"uris":"file:///tmp/a.mrpack"}})", "参数 `uris` 应为文本列表"},
             Case{R"({"cmd":"automation_drop","args":{"uris":[1]}})", "参数 `uris` 应为文本列表"},
             Case{R"({"cmd":"automation_drop","args":{"uris":[],"x":"10"}})", "参数 `x` 应为数字"},
             Case{R"({"cmd":"automation_dialog_answer","args":{}})", "缺少参数 `paths`"},
             Case{R"({"cmd":"automation_dialog_answer","args":{"paths":"/tmp/a.png"}})", "参数 `paths` 应为文本列表"},
         }) {
        auto r = parse_window_request(Json::parse(c.json));
        ASSERT_FALSE(r) << c.json;
        EXPECT_EQ(r.error().message, c.message) << c.json;
    }
}

// The back end's commands refuse a text holding NUL; so does the window: "evil.sh\0x" would be opened
// as "evil.sh", a title or a clipboard text cut short.
TEST(WindowRequests, RefuseATextHoldingNul) {
    struct Case { const char* json; const char* message; };
    for (const Case& c : {
             Case{R"({"cmd":"open_path","args":{"path":"/tmp/evil.sh\u0000x"}})",
                  "窗口请求 open_path 的参数 `path` 无效: 文本中含有 NUL 字符"},
             Case{R"({"cmd":"write_clipboard","args":{"text":"a\u0000b"}})",
                  "窗口请求 write_clipboard 的参数 `text` 无效: 文本中含有 NUL 字符"},
             Case{R"({"cmd":"open_dialog","args":{"defaultPath":"/tmp/a\u0000b"}})",
                  "窗口请求 open_dialog 的参数 `defaultPath` 无效: 文本中含有 NUL 字符"},
             Case{R"({"cmd":"save_dialog","args":{"filters":[{"name":"Zip","extensions":["zip\u0000sh"]}]}})",
                  "窗口请求 save_dialog 的参数 `filters` 无效: 文本中含有 NUL 字符"},
             Case{R"({"cmd":"message_dialog","args":{"message":"ok\u0000hidden"}})",
                  "窗口请求 message_dialog 的参数 `message` 无效: 文本中含有 NUL 字符"},
             Case{R"({"cmd":"automation_dialog_answer","args":{"paths":["/tmp/a\u0000b"]}})",
                  "窗口请求 automation_dialog_answer 的参数 `paths` 无效: 文本中含有 NUL 字符"},
             Case{R"({"cmd":"automation_drop","args":{"uris":["file:///tmp/a\u0000b"]}})",
                  "窗口请求 automation_drop 的参数 `uris` 无效: 文本中含有 NUL 字符"},
         }) {
        auto r = parse_window_request(Json::parse(c.json));
        ASSERT_FALSE(r) << c.json;
        EXPECT_EQ(r.error().message, c.message) << c.json;
    }
}

TEST(WindowRequests, AQueuedDialogAnswerIsAnAutomationHookToo) {
    auto chosen = parse_window_request(Json::parse(R"({"cmd":"automation_dialog_answer","args":{"paths":["/tmp/bg.png"]}})"));
    auto cancelled = parse_window_request(Json::parse(R"({"cmd":"automation_dialog_answer","args":{"paths":null}})"));
    ASSERT_TRUE(chosen && cancelled);
    EXPECT_EQ(std::get<AutomationDialogAnswer>(chosen->request).paths, (std::vector<std::string>{"/tmp/bg.png"}));
    EXPECT_FALSE(std::get<AutomationDialogAnswer>(cancelled->request).paths);
    AppContext context;
    context.window.label = "main";
    context.capabilities = {{"main", {"main"}, {"dialog:open"}}};
    EXPECT_TRUE(chosen->automation_only);
    EXPECT_FALSE(check_window_request(*chosen, context, false));
    EXPECT_TRUE(check_window_request(*chosen, context, true));
}

TEST(WindowRequests, AutomationDropNeedsNoCapabilityButTheAutomationFlag) {
    auto drop = parse_window_request(Json::parse(
        R"({"cmd":"automation_drop","args":{"uris":["file:///tmp/Pack%20One.mrpack"],"x":300,"y":200.5}})"));
    ASSERT_TRUE(drop) << drop.error().message;
    EXPECT_TRUE(drop->automation_only);
    EXPECT_EQ(drop->permission, "");
    const auto& d = std::get<AutomationDrop>(drop->request);
    EXPECT_EQ(d.uris, (std::vector<std::string>{"file:///tmp/Pack%20One.mrpack"}));
    EXPECT_EQ(d.x, 300);
    EXPECT_EQ(d.y, 200.5);

    AppContext context;
    context.window.label = "main";
    context.capabilities = {{"main", {"main"}, {"window:close"}}};
    EXPECT_TRUE(check_window_request(*drop, context, true));
    auto refused = check_window_request(*drop, context, false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "仅在自动化测试模式 (--automation) 下可用");
    // Not even a capability that names it lets a window a user runs take it.
    context.capabilities[0].permissions.push_back("");
    EXPECT_FALSE(check_window_request(*drop, context, false));

    // Every other request goes by the window's capability alone, with or without --automation.
    auto close = parse_window_request(Json::parse(R"({"cmd":"close"})"));
    auto open = parse_window_request(Json::parse(R"({"cmd":"open_path","args":{"path":"/tmp"}})"));
    ASSERT_TRUE(close && open);
    for (bool automation : {false, true}) {
        EXPECT_TRUE(check_window_request(*close, context, automation));
        auto denied = check_window_request(*open, context, automation);
        ASSERT_FALSE(denied);
        EXPECT_EQ(denied.error().message, "窗口 main 没有权限 opener:open_path");
    }
}

TEST(DropPaths, OnlyLocalFilesInTheirOrder) {
    struct Case { const char* name; std::vector<std::string> uris, paths; };
    for (const Case& c : {
             Case{"plain file", {"file:///tmp/pack.mrpack"}, {"/tmp/pack.mrpack"}},
             Case{"escaped space and UTF-8", {"file:///tmp/Pack%20One/%E6%95%B4%E5%90%88.MRPACK"},
                  {"/tmp/Pack One/整合.MRPACK"}},
             Case{"web address left out", {"https://example.com/a.mrpack", "file:///tmp/b.zip"}, {"/tmp/b.zip"}},
             Case{"order kept", {"file:///b", "file:///a"}, {"/b", "/a"}},
             Case{"not an address", {"/tmp/plain/path", "file:relative"}, {}},
             Case{"escaped slash refused", {"file:///tmp/a%2Fb"}, {}},
             Case{"nothing", {}, {}},
         }) {
        EXPECT_EQ(local_drop_paths(c.uris), c.paths) << c.name;
    }
}

TEST(PreferredLanguages, FollowTheSystemLocale) {
    struct Case { std::map<std::string, std::string> env; std::vector<std::string> expected; };
    for (const Case& c : {
             Case{{{"LANG", "zh_CN.UTF-8"}}, {"zh-CN"}},
             Case{{{"LANGUAGE", "ja_JP:en_US"}, {"LANG", "ja_JP.UTF-8"}}, {"ja-JP", "en-US"}},
             Case{{{"LC_ALL", "fr_FR.UTF-8@euro"}, {"LC_MESSAGES", "de_DE"}, {"LANG", "en_US"}}, {"fr-FR"}},
             Case{{{"LC_MESSAGES", "zh_TW.UTF-8"}, {"LANG", "en_US"}}, {"zh-TW"}},
             Case{{{"LANGUAGE", "ko::ko"}, {"LANG", "C.UTF-8"}}, {"ko"}},
             Case{{{"LANG", "POSIX"}}, {}},
             Case{{}, {}},
         }) {
        EXPECT_EQ(preferred_languages(fake_env(c.env)), c.expected);
    }
}

// The application folder's rule is app_folders'; the shell adds only the user database's home.
TEST(AppDataDir, TheApplicationFolderWithTheUserDatabaseForAMissingHome) {
    EXPECT_EQ(app_data_dir(fake_env({{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/u"}})), "/x/data/com.quendry.orvel");
    EXPECT_EQ(app_data_dir(fake_env({{"XDG_DATA_HOME", "rel"}, {"HOME", "/home/u"}})),
              "/home/u/.local/share/com.quendry.orvel");
    const passwd* me = getpwuid(getuid());
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(app_data_dir(fake_env({})), std::filesystem::path(me->pw_dir) / ".local/share/com.quendry.orvel");
}

}  // namespace
}  // namespace orvel::shell
