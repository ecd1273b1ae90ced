#include "platform/shell/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace orvel::shell {
namespace {

std::optional<std::string> locale_to_tag(std::string value) {
    value = value.substr(0, value.find_first_of(".@"));
    if (value.empty() || value == "C" || value == "POSIX") return std::nullopt;
    std::replace(value.begin(), value.end(), '_', '-');
    return value;
}

}  // namespace

EnvLookup process_env() {
    return [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        if (!v || !*v) return std::nullopt;
        return std::string(v);
    };
}

std::vector<std::string> preferred_languages(const EnvLookup& env) {
    std::vector<std::string> tags;
    auto add = [&](const std::string& raw) {
        if (auto tag = locale_to_tag(raw); tag && std::find(tags.begin(), tags.end(), *tag) == tags.end())
            tags.push_back(*tag);
    };
    if (auto list = env("LANGUAGE")) {
        std::size_t start = 0;
        while (start <= list->size()) {
            const std::size_t colon = std::min(list->find(':', start), list->size());
            add(list->substr(start, colon - start));
            start = colon + 1;
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (auto v = env(name)) {
            add(*v);
            break;
        }
    }
    return tags;
}

std::filesystem::path app_data_dir(const EnvLookup& env, const std::string& identifier) {
    if (auto xdg = env("XDG_DATA_HOME"); xdg && std::filesystem::path(*xdg).is_absolute())
        return std::filesystem::path(*xdg) / identifier;
    std::filesystem::path home;
    if (auto h = env("HOME")) {
        home = *h;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
        home = pw->pw_dir;
    }
    return home / ".local" / "share" / identifier;
}

}  // namespace orvel::shell
