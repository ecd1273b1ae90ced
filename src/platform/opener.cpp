#include "platform/opener.h"

#include <gio/gio.h>

#include "platform/url.h"

namespace orvel {

namespace {

// A text that begins with a scheme is an address; a single letter before the colon is no scheme
// here, so a path such as "C:/x" stays a path.
bool looks_like_uri(const std::string& text) {
    const auto scheme = url::scheme_of(text);
    return scheme && scheme->size() >= 2;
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
