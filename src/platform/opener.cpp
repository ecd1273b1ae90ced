#include "platform/opener.h"

#include <cctype>

#include <gio/gio.h>

namespace orvel {

namespace {

// "scheme:" as RFC 3986 writes it (a letter, then letters, digits, '+', '-' or '.'); a single letter
// before the colon is not taken for a scheme.
bool looks_like_uri(const std::string& text) {
    auto colon = text.find(':');
    if (colon == std::string::npos || colon < 2) return false;
    if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

class GioOpener final : public Opener {
public:
    Result<void> open(const std::string& path_or_uri) override {
        std::string uri;
        if (looks_like_uri(path_or_uri)) {
            uri = path_or_uri;
        } else {
            GFile* file = g_file_new_for_path(path_or_uri.c_str());
            gchar* text = g_file_get_uri(file);
            uri = text;
            g_free(text);
            g_object_unref(file);
        }
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
            std::string message = error != nullptr && error->message != nullptr ? error->message : uri;
            if (error != nullptr) g_error_free(error);
            return fail(message);
        }
        return {};
    }
};

}  // namespace

std::shared_ptr<Opener> system_opener() {
    static auto opener = std::make_shared<GioOpener>();
    return opener;
}

}  // namespace orvel
