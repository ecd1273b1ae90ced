// The idle benchmark's reference: a bare WebKitGTK window of the launcher's size showing the same
// page from the same orvel:// origin, with a command bridge that answers from a table of replies the
// launcher's own handlers gave (replies.json) and nothing else: no runtime, no media server, no icon,
// no libraries of the launcher's own.
//
//   orvel_bare_window PAGE_DIR REPLIES_JSON [LOG]
//
// Commands it has no reply for are answered with null and written to LOG, so the benchmark can tell
// when the table misses one.
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

namespace {

struct Bare {
    std::string page_dir;
    nlohmann::ordered_json replies = nlohmann::ordered_json::object();
    FILE* log = nullptr;
};

std::string read_file(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    ok = static_cast<bool>(in);
    return out.str();
}

const char* mime_of(const std::string& path) {
    static const std::map<std::string, const char*> types = {
        {".html", "text/html"}, {".js", "text/javascript"}, {".css", "text/css"}, {".svg", "image/svg+xml"},
        {".png", "image/png"},  {".json", "application/json"}, {".woff2", "font/woff2"}, {".ico", "image/x-icon"}};
    auto dot = path.rfind('.');
    auto it = dot == std::string::npos ? types.end() : types.find(path.substr(dot));
    return it == types.end() ? "application/octet-stream" : it->second;
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    auto* bare = static_cast<Bare*>(data);
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty() || path == "/") path = "/index.html";
    bool ok = false;
    std::string bytes = read_file(bare->page_dir + path, ok);
    if (!ok) {
        path = "/index.html";
        bytes = read_file(bare->page_dir + path, ok);
    }
    auto* owned = new std::string(std::move(bytes));
    GBytes* body = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                              [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
    webkit_uri_scheme_response_set_content_type(response, mime_of(path));
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(body);
}

// The page's commands: {cmd, args} in, the reply's JSON text out (or the recorded error).
gboolean on_command(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
    auto* bare = static_cast<Bare*>(data);
    gchar* text = jsc_value_to_json(message, 0);
    auto parsed = nlohmann::ordered_json::parse(text ? text : "null", nullptr, false);
    g_free(text);
    std::string name = parsed.is_object() && parsed.contains("cmd") && parsed["cmd"].is_string() ? parsed["cmd"].get<std::string>() : "";
    JSCContext* js = jsc_value_get_context(message);
    auto found = bare->replies.find(name);
    if (found != bare->replies.end() && found->contains("error")) {
        webkit_script_message_reply_return_error_message(reply, (*found)["error"].get<std::string>().c_str());
        return TRUE;
    }
    std::string answer = "null";
    if (found != bare->replies.end()) {
        answer = (*found)["value"].dump();
    } else if (bare->log) {
        std::fprintf(bare->log, "%s\n", name.c_str());
        std::fflush(bare->log);
    }
    JSCValue* value = jsc_value_new_string(js, answer.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    return TRUE;
}

// Window requests (drag, close, dialogs): answered with null, as an idle page makes none that matter.
gboolean on_window_request(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
    JSCValue* value = jsc_value_new_string(jsc_value_get_context(message), "null");
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PAGE_DIR REPLIES_JSON [LOG]\n", argv[0]);
        return 2;
    }
    static Bare bare;
    bare.page_dir = argv[1];
    bool ok = false;
    auto replies = nlohmann::ordered_json::parse(read_file(argv[2], ok), nullptr, false);
    if (replies.is_object()) bare.replies = replies;
    if (argc > 3) bare.log = std::fopen(argv[3], "a");

    gtk_init(&argc, &argv);
    const char* home = g_get_home_dir();
    std::string data = std::string(home) + "/bare-webview/data", cache = std::string(home) + "/bare-webview/cache";
    WebKitWebsiteDataManager* manager =
        webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "orvel");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "orvel");
    webkit_web_context_register_uri_scheme(context, "orvel", serve, &bare, nullptr);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The page reads the media server's address at start; an address that serves nothing will do.
    WebKitUserScript* script = webkit_user_script_new(
        "Object.defineProperty(window,'__ORVEL_MEDIA_BASE__',{value:'http://127.0.0.1:9/none',writable:false});",
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "orvel", nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "orvelWindow", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::orvel", G_CALLBACK(on_command), &bare);
    g_signal_connect(content, "script-message-with-reply-received::orvelWindow", G_CALLBACK(on_window_request), nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 900, 600);
    // The window the launcher's configuration describes: no frame, transparent, the page painting
    // its own background.
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) gtk_widget_set_visual(window, rgba);
    gtk_widget_set_app_paintable(window, TRUE);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "orvel://localhost/index.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
