#include "platform/shell/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

namespace orvel::shell {
namespace {

std::optional<std::string> locale_to_tag(std::string value) {
    value = value.substr(0, value.find_first_of(".@"));
    if (value.empty() || value == "C" || value == "POSIX") return std::nullopt;
    std::replace(value.begin(), value.end(), '_', '-');
    return value;
}

}  // namespace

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

std::filesystem::path app_data_dir(const EnvLookup& env) {
    auto with_home = [&env](const char* name) -> std::optional<std::string> {
        auto value = env(name);
        if (!value && std::string_view(name) == "HOME")
            if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return std::string(pw->pw_dir);
        return value;
    };
    return app_folders::data_folder(with_home);
}

}  // namespace orvel::shell
