// The two script message handlers with reply: `orvel` carries the page's commands to the dispatcher,
// `orvelWindow` the page's requests to its own window, the dialogs, the opener and the clipboard.
// Both answer with the JSON text of the answer (a string the page parses) or reject with the message.
// Both answer only the app's own page in the main frame: subframes cannot hold another origin,
// because the navigation policy refuses every load outside the app.
#include <atomic>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <variant>

#include <fmt/format.h>

#include "platform/opener.h"
#include "platform/shell/shell_impl.h"
#include "platform/shell/window_bridge.h"

namespace orvel::shell {
namespace {

// One message waiting for its answer. The answer may come from any thread; it is posted to the main
// loop behind everything posted before it (events a handler emitted first reach the page first).
// A handler that drops its reply without answering still gets the page an answer.
struct PendingReply {
    Shell::Impl* shell;
    WebKitScriptMessageReply* reply;  // owned reference, handed to the posted answer
    JSCContext* js;                   // owned reference, handed to the posted answer
    std::atomic<bool> answered{false};

    void answer(Result<Json> result) {
        if (answered.exchange(true)) return;
        WebKitScriptMessageReply* r = std::exchange(reply, nullptr);
        JSCContext* c = std::exchange(js, nullptr);
        shell->post([r, c, result = std::move(result)] {
            if (result) {
                // The answer goes over as its JSON text, which the page parses: a value built by the
                // web view would give its objects' keys in no fixed order, and the records the page
                // reads give theirs.
                const std::string text = dump_compact(*result);
                JSCValue* value = jsc_value_new_string(c, text.c_str());
                webkit_script_message_reply_return_value(r, value);
                g_object_unref(value);
            } else {
                webkit_script_message_reply_return_error_message(r, result.error().message.c_str());
            }
            webkit_script_message_reply_unref(r);
            g_object_unref(c);
        });
    }

    ~PendingReply() {
        if (!answered) answer(fail("命令没有返回结果"));
    }
};

std::shared_ptr<PendingReply> hold(Shell::Impl* shell, JSCValue* message, WebKitScriptMessageReply* reply) {
    auto pending = std::make_shared<PendingReply>();
    pending->shell = shell;
    pending->reply = webkit_script_message_reply_ref(reply);
    pending->js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
    return pending;
}

Result<Json> message_json(JSCValue* message) {
    gchar* text = jsc_value_to_json(message, 0);
    if (!text) return fail("消息格式无效: 应为 {cmd, args}");
    auto parsed = parse_json(text);
    g_free(text);
    if (!parsed || !parsed->is_object()) return fail("消息格式无效: 应为 {cmd, args}");
    return parsed;
}

bool from_app(Shell::Impl& self) {
    const char* uri = webkit_web_view_get_uri(self.view);
    return page_may_use_bridge(uri ? uri : "", self.origins);
}

gboolean on_command(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
    auto& self = *static_cast<Shell::Impl*>(data);
    auto pending = hold(&self, message, reply);
    if (!from_app(self)) {
        pending->answer(fail("拒绝来自应用以外页面的命令"));
        return TRUE;
    }
    auto parsed = message_json(message);
    if (!parsed) {
        pending->answer(tl::unexpected(parsed.error()));
        return TRUE;
    }
    const Json& msg = *parsed;
    if (!msg.contains("cmd") || !msg.at("cmd").is_string()) {
        pending->answer(fail("消息格式无效: 缺少命令名 `cmd`"));
        return TRUE;
    }
    std::string name = msg.at("cmd").get<std::string>();
    Json args = msg.contains("args") && !msg.at("args").is_null() ? msg.at("args") : Json::object();
    if (!self.config.on_command) {
        pending->answer(fail(fmt::format("Command {} not found", name)));
        return TRUE;
    }
    try {
        self.config.on_command(std::move(name), std::move(args),
                               [pending](Result<Json> result) { pending->answer(std::move(result)); });
    } catch (const std::exception& e) {
        pending->answer(fail(e.what()));
    } catch (...) {
        pending->answer(fail("命令执行失败: 未知错误"));
    }
    return TRUE;
}

// What the next open dialogs answer under --automation, queued by the harness (main thread only).
std::deque<std::optional<std::vector<std::string>>>& queued_dialog_answers() {
    static std::deque<std::optional<std::vector<std::string>>> queue;
    return queue;
}

Json paths_answer(const std::optional<std::vector<std::string>>& paths, bool multiple) {
    if (!paths) return nullptr;
    if (multiple) return Json(*paths);
    return paths->empty() ? Json(nullptr) : Json(paths->front());
}

gboolean on_window_request(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
    auto& self = *static_cast<Shell::Impl*>(data);
    auto pending = hold(&self, message, reply);
    if (!from_app(self)) {
        pending->answer(fail("拒绝来自应用以外页面的请求"));
        return TRUE;
    }
    auto msg = message_json(message);
    if (!msg) {
        pending->answer(tl::unexpected(msg.error()));
        return TRUE;
    }
    auto parsed = parse_window_request(*msg);
    if (!parsed) {
        pending->answer(tl::unexpected(parsed.error()));
        return TRUE;
    }
    if (auto allowed = check_window_request(*parsed, self.context, self.config.automation); !allowed) {
        pending->answer(tl::unexpected(allowed.error()));
        return TRUE;
    }
    std::visit(
        [&](auto& request) {
            using T = std::decay_t<decltype(request)>;
            if constexpr (std::is_same_v<T, CloseWindow>) {
                pending->answer(Json(nullptr));
                // After the answer has gone out, so the page's promise settles before the view goes.
                self.post([&self] {
                    if (self.window) gtk_window_close(GTK_WINDOW(self.window));
                });
            } else if constexpr (std::is_same_v<T, StartDragging>) {
                pending->answer(self.start_dragging().map([] { return Json(nullptr); }));
            } else if constexpr (std::is_same_v<T, OpenDialogOptions>) {
                const bool multiple = request.multiple;
                auto& queued = queued_dialog_answers();
                if (self.config.automation && !queued.empty()) {
                    auto paths = std::move(queued.front());
                    queued.pop_front();
                    pending->answer(paths_answer(paths, multiple));
                    return;
                }
                show_open_dialog(self, std::move(request), [pending, multiple](std::optional<std::vector<std::string>> paths) {
                    pending->answer(paths_answer(paths, multiple));
                });
            } else if constexpr (std::is_same_v<T, SaveDialogOptions>) {
                show_save_dialog(self, std::move(request), [pending](std::optional<std::string> path) {
                    pending->answer(json_or_null(path));
                });
            } else if constexpr (std::is_same_v<T, MessageDialogOptions>) {
                show_message_dialog(self, std::move(request),
                                         [pending](bool ok) { pending->answer(Json(ok)); });
            } else if constexpr (std::is_same_v<T, OpenPath>) {
                pending->answer(system_opener()->open(request.path).map([] { return Json(nullptr); }));
            } else if constexpr (std::is_same_v<T, AutomationDrop>) {
                if (!self.context.window.file_drop) {
                    pending->answer(fail("窗口不接受拖放的文件"));
                    return;
                }
                // The drop's events are posted before the answer, so they reach the page first.
                self.automation_drop(request.uris, request.x, request.y);
                pending->answer(Json(nullptr));
            } else if constexpr (std::is_same_v<T, AutomationDialogAnswer>) {
                queued_dialog_answers().push_back(std::move(request.paths));
                pending->answer(Json(nullptr));
            } else if constexpr (std::is_same_v<T, WriteClipboard>) {
                gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), request.text.c_str(),
                                       static_cast<gint>(request.text.size()));
                pending->answer(Json(nullptr));
            }
        },
        parsed->request);
    return TRUE;
}

}  // namespace

void Shell::Impl::register_bridges() {
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "orvel", nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "orvelWindow", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::orvel", G_CALLBACK(on_command), this);
    g_signal_connect(content, "script-message-with-reply-received::orvelWindow", G_CALLBACK(on_window_request),
                     this);
}

}  // namespace orvel::shell
