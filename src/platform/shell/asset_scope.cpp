#include "platform/shell/asset_scope.h"

#include <system_error>

#include "platform/safe_path.h"

namespace orvel::shell {

namespace fs = std::filesystem;

AssetScope::AssetScope(std::vector<fs::path> roots) : roots_(std::move(roots)) {}

std::optional<fs::path> AssetScope::resolve(const fs::path& requested) const {
    if (!requested.is_absolute()) return std::nullopt;
    std::error_code ec;
    // Resolve once and check that result, so the file opened later is the one that was checked.
    auto real = fs::weakly_canonical(requested, ec);
    if (ec) return std::nullopt;
    real = real.lexically_normal();
    for (const auto& root : roots_) {
        if (!root.empty() && root.is_absolute() && files::is_within(root, real)) return real;
    }
    return std::nullopt;
}

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size()) return std::nullopt;
            int hi = hex_value(text[i + 1]);
            int lo = hex_value(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        if (c == '\0') return std::nullopt;
        out.push_back(c);
    }
    return out;
}

std::string asset_url(std::string_view base, const fs::path& absolute_path) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out(base);
    out += "/asset/";
    for (unsigned char c : absolute_path.native()) {
        bool bare = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_' || c == '~';
        if (bare) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 0xf]);
        }
    }
    return out;
}

}  // namespace orvel::shell
