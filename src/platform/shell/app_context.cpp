/*
 * Turns the configuration document into an AppContext and answers questions from it. Small typed
 * readers fetch one key each and word the error; parse_app_context chains them through ORVEL_TRY
 * and ORVEL_CHECK, so the first bad key ends the parse and no partly filled context gets out.
 * render_csp and window_permits then work on the parsed values alone and cannot fail, so mistakes
 * in the document's shape have to be caught while parsing.
 */
#include "platform/shell/app_context.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/json.h"

namespace orvel::shell {
namespace {

const char* const CONFIG_ERROR = "应用配置无效";

// The pointer leads into `obj` and copies nothing, so the document must outlive it. A value that
// is not an object is reported as a missing key.
Result<const Json*> member(const Json& obj, const char* key) {
    if (!obj.is_object() || !obj.contains(key)) return fail(fmt::format("{}: 缺少字段 `{}`", CONFIG_ERROR, key));
    return &obj.at(key);
}

Result<std::string> text(const Json& obj, const char* key) {
    ORVEL_TRY(v, member(obj, key));
    if (!v->is_string()) return fail(fmt::format("{}: 字段 `{}` 应为文本", CONFIG_ERROR, key));
    return v->get<std::string>();
}

Result<int> integer(const Json& obj, const char* key) {
    ORVEL_TRY(v, member(obj, key));
    if (!v->is_number_integer()) return fail(fmt::format("{}: 字段 `{}` 应为整数", CONFIG_ERROR, key));
    return v->get<int>();
}

Result<bool> flag(const Json& obj, const char* key) {
    ORVEL_TRY(v, member(obj, key));
    if (!v->is_boolean()) return fail(fmt::format("{}: 字段 `{}` 应为布尔值", CONFIG_ERROR, key));
    return v->get<bool>();
}

// `optional` excuses only an absent key, which gives an empty list; a key that is present with the
// wrong type still fails.
Result<std::vector<std::string>> texts(const Json& obj, const char* key, bool optional = false) {
    if (optional && (!obj.is_object() || !obj.contains(key))) return std::vector<std::string>{};
    ORVEL_TRY(v, member(obj, key));
    std::vector<std::string> out;
    if (!v->is_array()) return fail(fmt::format("{}: 字段 `{}` 应为文本列表", CONFIG_ERROR, key));
    for (const Json& item : *v) {
        if (!item.is_string()) return fail(fmt::format("{}: 字段 `{}` 应为文本列表", CONFIG_ERROR, key));
        out.push_back(item.get<std::string>());
    }
    return out;
}

Result<const Json*> list(const Json& obj, const char* key) {
    ORVEL_TRY(v, member(obj, key));
    if (!v->is_array()) return fail(fmt::format("{}: 字段 `{}` 应为列表", CONFIG_ERROR, key));
    return v;
}

// Joins a typed reader to a field, so that one ORVEL_CHECK line can read, store and pass on the
// error. On failure the field keeps its old value.
template <class T>
Result<void> read(Result<T> value, T& field) {
    if (!value) return tl::unexpected(value.error());
    field = std::move(*value);
    return {};
}

// Every key but "effects" is required, so the defaults in WindowConfig do not stand in for keys
// the document leaves out.
Result<WindowConfig> parse_window(const Json& w) {
    WindowConfig c;
    ORVEL_CHECK(read(text(w, "label"), c.label));
    ORVEL_CHECK(read(text(w, "url"), c.url));
    ORVEL_CHECK(read(text(w, "title"), c.title));
    ORVEL_CHECK(read(integer(w, "width"), c.width));
    ORVEL_CHECK(read(integer(w, "height"), c.height));
    ORVEL_CHECK(read(integer(w, "min_width"), c.min_width));
    ORVEL_CHECK(read(integer(w, "min_height"), c.min_height));
    ORVEL_CHECK(read(flag(w, "center"), c.center));
    ORVEL_CHECK(read(flag(w, "decorations"), c.decorations));
    ORVEL_CHECK(read(flag(w, "transparent"), c.transparent));
    ORVEL_CHECK(read(flag(w, "shadow"), c.shadow));
    ORVEL_CHECK(read(flag(w, "resizable"), c.resizable));
    ORVEL_CHECK(read(flag(w, "file_drop"), c.file_drop));
    ORVEL_CHECK(read(texts(w, "effects", true), c.effects));
    return c;
}

}  // namespace

Result<AppContext> parse_app_context(std::string_view json_text) {
    ORVEL_TRY(doc, parse_json(json_text));
    AppContext ctx;
    ORVEL_CHECK(read(text(doc, "product_name"), ctx.product_name));
    ORVEL_CHECK(read(text(doc, "version"), ctx.version));
    ORVEL_CHECK(read(text(doc, "identifier"), ctx.identifier));
    ORVEL_CHECK(read(text(doc, "main_executable"), ctx.main_executable));
    ORVEL_CHECK(read(text(doc, "app_origin"), ctx.app_origin));
    ORVEL_CHECK(read(text(doc, "dev_origin"), ctx.dev_origin));
    ORVEL_TRY(window, member(doc, "window"));
    ORVEL_CHECK(read(parse_window(*window), ctx.window));

    // `window`, `csp` and `caps` all point into `doc`, which lives until the function returns; the
    // context receives copies.
    ORVEL_TRY(csp, list(doc, "csp"));
    for (const Json& d : *csp) {
        // ORVEL_TRY expands to several statements and names its temporary after the source line,
        // so each use needs a line of its own inside a braced block.
        ORVEL_TRY(name, text(d, "directive"));
        ORVEL_TRY(sources, texts(d, "sources"));
        ORVEL_TRY(dev_sources, texts(d, "development_sources", true));
        ctx.csp.push_back({name, sources, dev_sources});
    }
    ORVEL_TRY(caps, list(doc, "capabilities"));
    for (const Json& c : *caps) {
        ORVEL_TRY(id, text(c, "identifier"));
        ORVEL_TRY(windows, texts(c, "windows"));
        ORVEL_TRY(permissions, texts(c, "permissions"));
        ctx.capabilities.push_back({id, windows, permissions});
    }
    return ctx;
}

std::string render_csp(const std::vector<CspDirective>& directives, const CspOrigins& origins) {
    std::string out;
    for (const CspDirective& d : directives) {
        // The development list replaces the release list and is not added to it, so it has to
        // repeat any source that both builds need.
        const auto& sources =
            origins.development && !d.development_sources.empty() ? d.development_sources : d.sources;
        std::string line = d.name;
        for (const std::string& s : sources) {
            std::string value = s;
            if (s == "$MEDIA_ORIGIN") {
                value = origins.media;
            } else if (s == "$DEV_ORIGIN") {
                value = origins.development ? origins.dev : "";
            } else if (s == "$DEV_SOCKET") {
                value = origins.development && origins.dev.rfind("http", 0) == 0 ? "ws" + origins.dev.substr(4) : "";
            }
            // Skipped before the space is added, so a dropped placeholder leaves no gap: 'self'
            // and $MEDIA_ORIGIN without a media server give just 'self'. A directive that loses
            // all its sources still appears, as its bare name.
            if (value.empty()) continue;
            line += ' ';
            line += value;
        }
        if (!out.empty()) out += "; ";
        out += line;
    }
    return out;
}

bool window_permits(const AppContext& context, std::string_view window, std::string_view permission) {
    // One capability must list both the window and the permission; a window in one and the
    // permission in another grant nothing. Names are compared exactly, with no wildcards, and an
    // empty capability list permits nothing.
    return std::any_of(context.capabilities.begin(), context.capabilities.end(), [&](const Capability& c) {
        return std::find(c.windows.begin(), c.windows.end(), window) != c.windows.end() &&
               std::find(c.permissions.begin(), c.permissions.end(), permission) != c.permissions.end();
    });
}

}  // namespace orvel::shell
