#pragma once
// The application shell: one GTK window labelled `main` holding one WebKit web view that shows the
// embedded page from orvel://localhost/, the command bridge, events to the page, window control,
// native dialogs and the navigation policy.
//
// The shell is the process's `Emitter` (platform/events.h). Window control for the core
// (`ShellServices`, src/app) is a small adapter in main.cpp, as the platform layer reaches no
// subsystem; start-up hands `ShellConfig::on_command` a lambda that calls the dispatcher.
//
// The page side (what the shell injects and what the page must provide):
// - Commands: `window.webkit.messageHandlers.orvel.postMessage({cmd, args})` returns a promise that
//   resolves with the JSON text of the command's answer (the page parses it, so the keys of records
//   keep their order) or rejects with the back end's message text unchanged.
//   Only the app's own page is answered (its main frame; the navigation policy keeps every frame on
//   the app origin); anything else is rejected with "拒绝来自应用以外页面的命令".
// - Window, dialogs and the opener (not page commands, so not in the command table):
//   `window.webkit.messageHandlers.orvelWindow.postMessage({cmd, args})` with cmd one of
//   "close", "start_dragging", "open_dialog", "save_dialog", "message_dialog", "open_path",
//   "write_clipboard", and under `--automation` only the harness's "automation_drop" (see
//   window_bridge.h for the arguments and answers, which also arrive as JSON text).
// - Events: the page provides `window.__orvelEvents.dispatch(name, payload)`; the shell calls it for
//   every emitted event, in emission order. Events a command emits before it answers reach the page
//   before the answer.
// - Dropped files: event "drag-drop" with {type: "enter" | "drop" | "leave", paths, position: {x, y}}
//   for files dragged from outside onto the window; `paths` (absolute local paths) is filled on "drop"
//   and empty otherwise; the position is in the page's CSS pixels. A driven window (`--automation`)
//   also takes a drop from the harness through "automation_drop", delivered the same way.
// - Media: `window.__ORVEL_MEDIA_BASE__` is set at document start to the loopback media server's base
//   address (no trailing slash), or to "" when the media server could not start. A local file of the
//   asset scope is `${__ORVEL_MEDIA_BASE__}/asset/${encodeURIComponent(absolutePath)}` and a music
//   file `${__ORVEL_MEDIA_BASE__}/stream/<percent-encoded segments>` (media_server.h).
// - Outside addresses: `window.__ORVEL_PAGE_ADDRESSES__` is set at document start to the frozen
//   object of ShellConfig::page_addresses.
// - Events emitted before the page has installed `__orvelEvents` wait in
//   `window.__orvelPendingEvents` as [name, payload] pairs, for the page to replay when it starts.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/json.h"
#include "platform/result.h"
#include "platform/shell/media_server.h"

namespace orvel::shell {

// Answers one command exactly once; callable from any thread (the answer is posted to the main loop).
using Reply = std::function<void(Result<Json>)>;

struct ShellConfig {
    // WebKitWebDriver may drive the window (`--automation`).
    bool automation = false;
    // Called on the main thread for every command the page sends. `reply` must be called exactly once,
    // from any thread; a second call is ignored, and a reply dropped unanswered answers the page with
    // "命令没有返回结果". An exception escaping on_command is answered with its text. Without
    // on_command every command is rejected with "Command {name} not found".
    std::function<void(std::string name, Json args, Reply reply)> on_command;
    // Called once on the main thread after the window exists, before the page loads.
    std::function<void()> on_setup;
    // Folders whose files the page may show through the media server (background media, plugin icons).
    std::vector<std::filesystem::path> asset_scope;
    // The shell's per-application folder ($XDG_DATA_HOME/com.quendry.orvel); the web view keeps its
    // local storage and cache below it. Empty: the shell names it itself.
    std::filesystem::path app_data_dir;
    // The music library's answers under "<media base>/stream/..." (may be set later through
    // Shell::set_stream_handler); empty: those addresses answer 404.
    StreamHandler stream_handler;
    // The media server's connection limits.
    MediaTimings media_timings;
    // Outside addresses the page builds itself (a JSON object of texts), injected at document start
    // as `window.__ORVEL_PAGE_ADDRESSES__`, so tests can point them at loopback fakes.
    Json page_addresses = Json::object();
};

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot, e.g. "mrpack"
};

struct OpenDialogOptions {
    std::string title;
    bool directory = false;
    bool multiple = false;
    std::vector<FileFilter> filters;
    std::string default_path;
};

struct SaveDialogOptions {
    std::string title;
    std::string default_path;  // a folder, or a folder and a suggested file name
    std::vector<FileFilter> filters;
};

enum class MessageKind { info, warning, error };

struct MessageDialogOptions {
    std::string title;
    std::string message;
    MessageKind kind = MessageKind::info;
    bool ask = false;  // OK and Cancel instead of OK alone
};

class Shell final : public Emitter {
public:
    Shell();
    ~Shell() override;
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Builds the window, loads the page and runs the GTK main loop on the calling thread (the main
    // thread); returns the exit status when the loop ends. Fails when GTK cannot start (no display)
    // or the built-in configuration is unreadable; the error is the cause alone, start-up prefixes
    // its "启动应用失败".
    Result<int> run(ShellConfig config);

    // Any thread, never blocks on the page. Events are delivered in the order emitted; events emitted
    // before the window has a page, or while a new load of it is on its way (a reload), are kept and
    // delivered once that page has committed.
    void emit(const std::string& event, const Json& payload) override;

    // Any thread: ends the main loop (run returns 0).
    void quit();

    // Any thread: runs fn on the main thread, after everything already posted.
    void run_on_main(std::function<void()> fn);

    // Native dialogs, main thread or not; `done` runs on the main thread. Cancelled: nullopt / false.
    void open_dialog(OpenDialogOptions options,
                     std::function<void(std::optional<std::vector<std::string>>)> done);
    void save_dialog(SaveDialogOptions options, std::function<void(std::optional<std::string>)> done);
    void message_dialog(MessageDialogOptions options, std::function<void(bool)> done);

    // Any thread: registers (or replaces) the music library's `stream` handler.
    void set_stream_handler(StreamHandler handler);

    // The media server's base address as injected into the page ("" when it is not running).
    std::string media_base() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvel::shell
