#include "core/args.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "core/json_describe.h"

namespace orvel {

const Json* Args::find(const char* key) const {
    if (!raw_.is_object()) return nullptr;
    auto it = raw_.find(key);
    if (it == raw_.end() || it->is_null()) return nullptr;
    return &*it;
}

tl::unexpected<Error> Args::missing(const char* key) const {
    return fail(fmt::format("命令 {} 缺少必需的参数 `{}`", command_, key));
}

tl::unexpected<Error> Args::invalid(const char* key, std::string_view reason) const {
    return fail(fmt::format("命令 {} 的参数 `{}` 无效: {}", command_, key, reason));
}

Result<void> Args::check_no_nul() const {
    auto key = member_holding_nul(raw_);
    if (!key) return {};
    // In a record argument (the settings, an installation request) the member that holds it is
    // named, down to the text: `config.ai_api_key`, not `config`. A key that holds it is not named.
    std::string path = *key;
    for (const Json* value = &raw_.find(*key).value(); value->is_object();) {
        auto inner = member_holding_nul(*value);
        if (!inner || inner->find('\0') != std::string::npos) break;
        path += "." + *inner;
        value = &value->find(*inner).value();
    }
    return invalid(path.c_str(), "文本中含有 NUL 字符");
}

namespace {

std::string expected(std::string_view what, const Json& found) {
    return fmt::format("应为{}，实际为{}", what, describe_json(found));
}

bool is_text_list(const Json& v) {
    return v.is_array() && std::all_of(v.begin(), v.end(), [](const Json& item) { return item.is_string(); });
}

std::vector<std::string> to_text_list(const Json& v) {
    std::vector<std::string> out;
    out.reserve(v.size());
    for (const auto& item : v) out.push_back(item.get<std::string>());
    return out;
}

constexpr std::string_view WHOLE = " 0 到 4294967295 的整数";

}  // namespace

Result<std::string> Args::text(const char* key) const {
    const Json* v = find(key);
    if (!v) return raw_.is_object() && raw_.contains(key) ? invalid(key, expected("文本", nullptr)) : missing(key);
    if (!v->is_string()) return invalid(key, expected("文本", *v));
    return v->get<std::string>();
}

Result<std::optional<std::string>> Args::optional_text(const char* key) const {
    const Json* v = find(key);
    if (!v) return std::optional<std::string>();
    if (!v->is_string()) return invalid(key, expected("文本或 null", *v));
    return std::optional<std::string>(v->get<std::string>());
}

Result<bool> Args::boolean(const char* key) const {
    const Json* v = find(key);
    if (!v) return raw_.is_object() && raw_.contains(key) ? invalid(key, expected("布尔值", nullptr)) : missing(key);
    if (!v->is_boolean()) return invalid(key, expected("布尔值", *v));
    return v->get<bool>();
}

Result<std::uint64_t> Args::whole(const char* key) const {
    const Json* v = find(key);
    if (!v) return raw_.is_object() && raw_.contains(key) ? invalid(key, expected(WHOLE, nullptr)) : missing(key);
    auto n = as_whole_u32(*v);
    if (!n) return invalid(key, expected(WHOLE, *v));
    return std::uint64_t{*n};
}

Result<std::optional<std::uint64_t>> Args::optional_whole(const char* key) const {
    const Json* v = find(key);
    if (!v) return std::optional<std::uint64_t>();
    auto n = as_whole_u32(*v);
    if (!n) return invalid(key, expected(WHOLE, *v));
    return std::optional<std::uint64_t>(*n);
}

Result<double> Args::number(const char* key) const {
    const Json* v = find(key);
    if (!v) return raw_.is_object() && raw_.contains(key) ? invalid(key, expected("数字", nullptr)) : missing(key);
    if (!v->is_number()) return invalid(key, expected("数字", *v));
    return v->get<double>();
}

Result<std::vector<std::string>> Args::text_list(const char* key) const {
    const Json* v = find(key);
    if (!v) return raw_.is_object() && raw_.contains(key) ? invalid(key, expected("文本数组", nullptr)) : missing(key);
    if (!is_text_list(*v)) return invalid(key, expected("文本数组", *v));
    return to_text_list(*v);
}

Result<std::optional<std::vector<std::string>>> Args::optional_text_list(const char* key) const {
    const Json* v = find(key);
    if (!v) return std::optional<std::vector<std::string>>();
    if (!is_text_list(*v)) return invalid(key, expected("文本数组或 null", *v));
    return std::optional<std::vector<std::string>>(to_text_list(*v));
}

Result<Json> Args::value(const char* key) const {
    if (!raw_.is_object() || !raw_.contains(key)) return missing(key);
    return raw_.at(key);
}

}  // namespace orvel
