#pragma once
// The shell's internals, shared by shell.cpp (window, web view, scheme, navigation), bridge.cpp (the
// two script message handlers), window_chrome.cpp (edge grips, window drag, file drops) and
// dialogs.cpp. Main thread only unless a member says otherwise.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/shell/app_context.h"
#include "platform/shell/media_server.h"
#include "platform/shell/origin.h"
#include "platform/shell/page_script.h"
#include "platform/shell/shell.h"

namespace orvel::shell {

struct Shell::Impl {
    ShellConfig config;
    AppContext context;
    Origins origins;
    std::string csp;
    MediaServer media;

    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitWebContext* web_context = nullptr;
    WebKitUserContentManager* content = nullptr;

    // The last press of the primary button on the page, for a window drag the page asks for.
    struct Press {
        bool held = false;
        guint button = 0;
        double x_root = 0, y_root = 0;
        guint32 time = 0;
    } press;

    // File drags from outside: a drop is preceded by a drag-leave, which must not be reported.
    bool drag_inside = false;
    bool dropping = false;
    double drop_x = 0, drop_y = 0;

    // Event scripts wait here while the view has no committed page of the app.
    PageScriptGate scripts;

    // Work posted to the main loop, run in posting order. Guards `queue` and `drain_scheduled`.
    std::mutex queue_mutex;
    std::deque<std::function<void()>> queue;
    bool drain_scheduled = false;

    // Any thread.
    void post(std::function<void()> fn);
    // Main thread: evaluates one event script in the page, or keeps it until a page has committed.
    void deliver_script(const std::string& script);
    void evaluate(const std::string& script);
    // Emits an event from the shell itself, behind everything already posted.
    void emit_now(const std::string& event, const Json& payload);

    // window_chrome.cpp
    void add_edge_grips(GtkOverlay* overlay);
    void track_presses();
    void accept_file_drops();
    Result<void> start_dragging();
    // A file drag from outside: it entered the view (reported once), it was dropped there, and its
    // text/uri-list arrived (the local paths reach the page; false when none was a local file).
    void drag_entered(double x, double y);
    void drop_started(double x, double y);
    bool drop_received(const std::vector<std::string>& uris);
    // The end-to-end harness's drop (--automation only): the three steps above in one go.
    void automation_drop(const std::vector<std::string>& uris, double x, double y);

    // bridge.cpp
    void register_bridges();
};

// dialogs.cpp: native dialogs, main thread; `done` runs on the main thread when the dialog closes.
void show_open_dialog(Shell::Impl& shell, OpenDialogOptions options,
                      std::function<void(std::optional<std::vector<std::string>>)> done);
void show_save_dialog(Shell::Impl& shell, SaveDialogOptions options,
                      std::function<void(std::optional<std::string>)> done);
void show_message_dialog(Shell::Impl& shell, MessageDialogOptions options, std::function<void(bool)> done);

}  // namespace orvel::shell
