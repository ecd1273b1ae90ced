#pragma once
// The shell's fixed configuration (frontend/app/shell.json, compiled into the binary): the
// application's identity, the `main` window, the content-security policy and the capabilities
// that say which window-bridge operations a window may use.
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace orvel::shell {

struct WindowConfig {
    std::string label, url, title;
    int width = 0, height = 0, min_width = 0, min_height = 0;
    bool center = true, decorations = true, transparent = false, shadow = true, resizable = true,
         file_drop = true;
    std::vector<std::string> effects;
};

struct CspDirective {
    std::string name;
    std::vector<std::string> sources;              // release builds
    std::vector<std::string> development_sources;  // development builds; empty: same as sources
};

struct Capability {
    std::string identifier;
    std::vector<std::string> windows;
    std::vector<std::string> permissions;
};

struct AppContext {
    std::string product_name, version, identifier, main_executable;
    std::string app_origin;  // "orvel://localhost"
    std::string dev_origin;  // the development server, used only by development builds
    WindowConfig window;
    std::vector<CspDirective> csp;
    std::vector<Capability> capabilities;
};

// Reads the configuration document; the error names the key that is missing or of the wrong type.
Result<AppContext> parse_app_context(std::string_view json_text);

// The configuration built into this executable.
Result<AppContext> builtin_app_context();

struct CspOrigins {
    std::string media;        // "http://127.0.0.1:PORT", or empty when the media server is not running
    std::string dev;          // the development server's origin; empty in release builds
    bool development = false;
};

// The policy text: directives in their configured order, sources in their order, "; " between
// directives. $MEDIA_ORIGIN, $DEV_ORIGIN and $DEV_SOCKET (the development server's websocket, for
// its live reload) become the given origins, or disappear when that origin is empty.
std::string render_csp(const std::vector<CspDirective>& directives, const CspOrigins& origins);

// Whether some capability for this window grants the permission.
bool window_permits(const AppContext& context, std::string_view window, std::string_view permission);

}  // namespace orvel::shell
