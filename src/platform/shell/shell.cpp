// The window and its web view: the persistent web context, the orvel:// scheme serving the embedded
// page, the navigation policy, automation for WebKitWebDriver, and the main-loop queue that carries
// events, replies and posted work in order.
#include "platform/shell/shell.h"

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <utility>

#include <fmt/format.h>

#include "platform/opener.h"
#include "platform/shell/embedded_assets.h"
#include "platform/shell/environment.h"
#include "platform/shell/page_files.h"
#include "platform/shell/page_script.h"
#include "platform/shell/shell_impl.h"
#include "platform/url.h"

namespace orvel::shell {
namespace fs = std::filesystem;

#ifdef ORVEL_DEV_ORIGIN
constexpr bool DEVELOPMENT = true;
#else
constexpr bool DEVELOPMENT = false;
#endif

// ---------------------------------------------------------------------------------------------
// The main-loop queue

void Shell::Impl::post(std::function<void()> fn) {
    {
        std::lock_guard lock(queue_mutex);
        queue.push_back(std::move(fn));
        if (drain_scheduled) return;
        drain_scheduled = true;
    }
    // One drain at a time: only the drain resets the flag, so nothing runs out of order.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* self = static_cast<Impl*>(data);
            std::deque<std::function<void()>> batch;
            {
                std::lock_guard lock(self->queue_mutex);
                batch.swap(self->queue);
                self->drain_scheduled = false;
            }
            for (auto& fn : batch) fn();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

void Shell::Impl::deliver_script(const std::string& script) {
    if (scripts.admit(script)) evaluate(script);
}

void Shell::Impl::evaluate(const std::string& script) {
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

void Shell::Impl::emit_now(const std::string& event, const Json& payload) {
    // Through the queue like every other event, so the page sees events in the order they were made.
    post([this, script = event_script(event, payload)] { deliver_script(script); });
}

// ---------------------------------------------------------------------------------------------
// orvel://localhost/

namespace {

void finish_with_error(WebKitURISchemeRequest* request, const std::string& message) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void serve_page_file(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<Shell::Impl*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (origin_of(uri ? uri : "") != self->origins.app) {
        finish_with_error(request, "only orvel://localhost/ is served");
        return;
    }
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    const std::string path = url::percent_decode_lenient(raw_path && *raw_path ? raw_path : "/");
    const PageLookup found = find_page_file(EMBEDDED_PAGE, path);
    if (found.fallback) std::fprintf(stderr, "%s\n", not_found_line(path).c_str());
    if (!found.file) {
        finish_with_error(request, "the page has no index.html");
        return;
    }
    auto bytes = decompress(*found.file);
    if (!bytes) {
        std::fprintf(stderr, "%s\n", bytes.error().message.c_str());
        finish_with_error(request, bytes.error().message);
        return;
    }
    const gsize size = bytes->size();
    auto* owned = new std::string(std::move(*bytes));
    GBytes* body = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                              [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    g_bytes_unref(body);

    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    const std::string mime(mime_type_for(found.served_key));
    webkit_uri_scheme_response_set_content_type(response, mime.c_str());
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", mime.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy", self->csp.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(headers, "Cache-Control", "no-cache");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// ---------------------------------------------------------------------------------------------
// Navigation: the view stays on the app; a clicked web or mail address goes to the system opener.

void open_outside(const std::string& uri) {
    if (auto opened = system_opener()->open(uri); !opened)
        std::fprintf(stderr, "打开链接失败: %s\n", opened.error().message.c_str());
}

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                       gpointer data) {
    auto* self = static_cast<Shell::Impl*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // Nothing is ever downloaded into the view: what it cannot show is dropped.
        if (!webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision)))
            webkit_policy_decision_ignore(decision);
        else
            webkit_policy_decision_use(decision);
        return TRUE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string target = uri ? uri : "";
    const bool gesture = webkit_navigation_action_is_user_gesture(action) ||
                         webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    Navigation verdict = classify_navigation(target, gesture, self->origins);
    // A new window is never opened inside the launcher, even for the app's own pages.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && verdict == Navigation::stay)
        verdict = Navigation::refuse;
    switch (verdict) {
    case Navigation::stay:
        webkit_policy_decision_use(decision);
        break;
    case Navigation::open_outside:
        webkit_policy_decision_ignore(decision);
        open_outside(target);
        break;
    case Navigation::refuse:
        webkit_policy_decision_ignore(decision);
        break;
    }
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Automation (WebKitWebDriver)

void version_numbers(const std::string& version, guint64 out[3]) {
    out[0] = out[1] = out[2] = 0;
    std::istringstream in(version);
    for (int i = 0; i < 3; ++i) {
        if (!(in >> out[i])) break;
        if (in.peek() != '.') break;
        in.get();
    }
}

WebKitWebView* automation_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<Shell::Impl*>(data)->view;
}

void automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* self = static_cast<Shell::Impl*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, self->context.product_name.c_str());
    guint64 v[3];
    version_numbers(self->context.version, v);
    webkit_application_info_set_version(info, v[0], v[1], v[2]);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(automation_view), self);
}

// ---------------------------------------------------------------------------------------------

void build_web_context(Shell::Impl& self) {
    const fs::path base = self.config.app_data_dir.empty()
                              ? app_data_dir(process_env())
                              : self.config.app_data_dir;
    const std::string data_dir = (base / "webview" / "data").string();
    const std::string cache_dir = (base / "webview" / "cache").string();
    // A persistent store: local storage of orvel://localhost lasts from one run to the next.
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
    self.web_context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);

    WebKitSecurityManager* security = webkit_web_context_get_security_manager(self.web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "orvel");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "orvel");
    webkit_web_context_register_uri_scheme(self.web_context, "orvel", serve_page_file, &self, nullptr);

    // Always a list of real language tags: left alone, WebKit would hand the page "C" from a bare
    // environment, which the page's Intl functions refuse.
    std::vector<std::string> languages = preferred_languages(process_env());
    if (languages.empty()) languages.push_back("en-US");
    std::vector<const gchar*> list;
    for (const std::string& l : languages) list.push_back(l.c_str());
    list.push_back(nullptr);
    webkit_web_context_set_preferred_languages(self.web_context, list.data());

    if (self.config.automation) {
        webkit_web_context_set_automation_allowed(self.web_context, TRUE);
        g_signal_connect(self.web_context, "automation-started", G_CALLBACK(automation_started), &self);
    }
}

// The window's icon: the configuration's 128-pixel PNG bundle icon (what the window manager shows of
// a larger one is the same). PNG is read by the image library itself; an SVG would load a whole
// vector renderer into the process for one picture.
void set_window_icon(GtkWindow* window) {
    const EmbeddedFile* icon = find_exact(EMBEDDED_BUNDLE_ICONS, "icons/128x128.png");
    if (!icon) return;
    auto bytes = decompress(*icon);
    if (!bytes) return;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) return;
    const bool written =
        gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes->data()), bytes->size(), nullptr);
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    if (GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr)
        gtk_window_set_icon(window, pixbuf);
    g_object_unref(loader);
}

void build_window(Shell::Impl& self) {
    const WindowConfig& w = self.context.window;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    self.window = window;
    gtk_window_set_title(GTK_WINDOW(window), w.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), w.width, w.height);
    GdkGeometry hints{};
    hints.min_width = w.min_width;
    hints.min_height = w.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(GTK_WINDOW(window), w.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window), w.decorations);
    if (w.center) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    if (w.transparent) {
        // The page paints its own background; where it leaves the window clear, the desktop shows.
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)))
            gtk_widget_set_visual(window, rgba);
        gtk_widget_set_app_paintable(window, TRUE);
    }
    set_window_icon(GTK_WINDOW(window));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    self.content = webkit_user_content_manager_new();
    self.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", self.web_context,
                                             "user-content-manager", self.content,
                                             "is-controlled-by-automation", self.config.automation ? TRUE : FALSE,
                                             nullptr));
    if (w.transparent) {
        const GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(self.view, &clear);
    }
    WebKitSettings* settings = webkit_web_view_get_settings(self.view);
    webkit_settings_set_enable_developer_extras(settings, DEVELOPMENT);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

    const std::string media_script =
        media_base_script(self.media.base_url()) + page_addresses_script(self.config.page_addresses);
    WebKitUserScript* script =
        webkit_user_script_new(media_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(self.content, script);
    webkit_user_script_unref(script);

    g_signal_connect(self.view, "decide-policy", G_CALLBACK(decide_policy), &self);
    // Events wait while a load is on its way and reach the new document once it has committed (they
    // then sit in its pending list until the page's registry starts).
    g_signal_connect(self.view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         auto* shell = static_cast<Shell::Impl*>(data);
                         if (event == WEBKIT_LOAD_STARTED) {
                             shell->scripts.load_started();
                         } else if (event == WEBKIT_LOAD_COMMITTED) {
                             for (const std::string& script : shell->scripts.load_committed()) shell->evaluate(script);
                         }
                     }),
                     &self);
    // window.close() in the page, or a driver closing its window: the launcher ends as it would
    // through its own close button.
    g_signal_connect(self.view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                         auto* shell = static_cast<Shell::Impl*>(data);
                         if (shell->window) gtk_window_close(GTK_WINDOW(shell->window));
                     }),
                     &self);
    g_signal_connect(self.view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
                         std::fprintf(stderr, "页面进程意外结束 (%d)，重新加载\n", static_cast<int>(reason));
                         // Nothing can run in the ended page: events wait for the reloaded one.
                         static_cast<Shell::Impl*>(data)->scripts.load_started();
                         webkit_web_view_reload(view);
                     }),
                     &self);

    GtkWidget* overlay = gtk_overlay_new();
    gtk_widget_set_size_request(overlay, w.min_width, w.min_height);
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(self.view));
    if (w.resizable && !w.decorations) self.add_edge_grips(GTK_OVERLAY(overlay));
    gtk_container_add(GTK_CONTAINER(window), overlay);

    self.track_presses();
    if (w.file_drop) self.accept_file_drops();
    self.register_bridges();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

Shell::Shell() : impl_(std::make_unique<Impl>()) {}
Shell::~Shell() = default;

Result<int> Shell::run(ShellConfig config) {
    Impl& self = *impl_;
    self.config = std::move(config);
    ORVEL_TRY(context, builtin_app_context());
    self.context = std::move(context);
    self.origins = {self.context.app_origin, self.context.dev_origin, DEVELOPMENT};

    g_set_prgname(self.context.main_executable.c_str());
    g_set_application_name(self.context.product_name.c_str());
    if (!gtk_init_check(nullptr, nullptr)) return fail("无法打开图形显示 (DISPLAY/WAYLAND_DISPLAY)");

    if (self.config.stream_handler) self.media.set_stream_handler(self.config.stream_handler);
    if (auto started = self.media.start(AssetScope(self.config.asset_scope), self.config.media_timings); !started)
        std::fprintf(stderr, "%s\n", started.error().message.c_str());
    self.csp = render_csp(self.context.csp,
                          {origin_of(self.media.base_url()), DEVELOPMENT ? self.context.dev_origin : "", DEVELOPMENT});

    build_web_context(self);
    build_window(self);

    if (self.config.on_setup) self.config.on_setup();

    const std::string start =
        DEVELOPMENT ? self.context.dev_origin + "/" : self.context.app_origin + "/" + self.context.window.url;
    webkit_web_view_load_uri(self.view, start.c_str());
    gtk_widget_show_all(self.window);
    gtk_widget_grab_focus(GTK_WIDGET(self.view));

    gtk_main();
    self.media.stop();
    return 0;
}

void Shell::emit(const std::string& event, const Json& payload) {
    std::string script = event_script(event, payload);
    impl_->post([impl = impl_.get(), script = std::move(script)] { impl->deliver_script(script); });
}

void Shell::quit() {
    impl_->post([] {
        if (gtk_main_level() > 0) gtk_main_quit();
    });
}

void Shell::run_on_main(std::function<void()> fn) { impl_->post(std::move(fn)); }

void Shell::set_stream_handler(StreamHandler handler) { impl_->media.set_stream_handler(std::move(handler)); }

std::string Shell::media_base() const { return impl_->media.base_url(); }

}  // namespace orvel::shell
