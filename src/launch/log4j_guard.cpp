#include "launch/log4j_guard.h"

#include <string_view>

#include <fmt/format.h>

#include "launch/platform_rules.h"
#include "launch/version_numbers.h"
#include "platform/fs.h"
#include "platform/json.h"
#include "platform/maven.h"

namespace orvel::launch {

namespace {

// The first log4j release whose lookups the property switches off.
const std::vector<std::uint32_t> PROPERTY_WORKS_FROM = {2, 10};

// Both the message converter's own option and a filter: `%msg{nolookups}` is read from log4j 2.7 on
// (older releases pass over the option), and the filter drops, for every 2.x, a message that holds
// "${" before any layout could look it up. The file is the launcher's; nothing of it is read back.
constexpr std::string_view OWN_CONFIGURATION = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- Written by Orvel Launcher for a version whose log4j is older than 2.10 and whose documents name
     no logging configuration: messages are written without lookups. -->
<Configuration status="WARN">
    <Appenders>
        <Console name="SysOut" target="SYSTEM_OUT">
            <PatternLayout pattern="[%d{HH:mm:ss}] [%t/%level]: %msg{nolookups}%n"/>
        </Console>
        <RollingRandomAccessFile name="File" fileName="logs/latest.log" filePattern="logs/%d{yyyy-MM-dd}-%i.log.gz">
            <PatternLayout pattern="[%d{HH:mm:ss}] [%t/%level]: %msg{nolookups}%n"/>
            <Policies>
                <TimeBasedTriggeringPolicy/>
                <OnStartupTriggeringPolicy/>
            </Policies>
        </RollingRandomAccessFile>
    </Appenders>
    <Loggers>
        <Root level="info">
            <filters>
                <RegexFilter regex="(?s).*\$\{[^}]*\}.*" onMatch="DENY" onMismatch="NEUTRAL"/>
            </filters>
            <AppenderRef ref="SysOut"/>
            <AppenderRef ref="File"/>
        </Root>
    </Loggers>
</Configuration>
)";

}  // namespace

template <class J>
std::optional<std::vector<std::uint32_t>> log4j_core_version(const J& document) {
    const J* libraries = array_member(document, "libraries");
    if (libraries == nullptr) return std::nullopt;
    for (const J& library : *libraries) {
        if (!library.is_object() || !entry_allowed_here(library)) continue;
        const std::string* name = text_member(library, "name");
        if (name == nullptr) continue;
        auto coordinate = MavenCoordinate::parse(std::string_view(*name).substr(0, name->find('@')));
        if (!coordinate || coordinate->classifier || coordinate->group != "org.apache.logging.log4j" ||
            coordinate->artifact != "log4j-core")
            continue;
        return leading_version_numbers(coordinate->version);
    }
    return std::nullopt;
}

template <class J>
bool lookups_need_configuration(const J& document) {
    auto version = log4j_core_version(document);
    return version && *version < PROPERTY_WORKS_FROM;
}

template <class J>
const J* client_logging(const J& document) {
    const J* logging = object_member(document, "logging");
    const J* client = logging ? object_member(*logging, "client") : nullptr;
    if (client == nullptr || text_member(*client, "argument") == nullptr) return nullptr;
    const J* file = object_member(*client, "file");
    return file && text_member(*file, "id") ? client : nullptr;
}

template <class J>
void keep_game_logging(J& merged, const J& parent, const J& child) {
    if (client_logging(child) != nullptr || client_logging(parent) == nullptr) return;
    if (!lookups_need_configuration(merged)) return;
    merged["logging"] = parent["logging"];
}

const std::string& own_logging_configuration() {
    static const std::string TEXT(OWN_CONFIGURATION);
    return TEXT;
}

Result<void> ensure_own_logging(const std::filesystem::path& file) {
    if (auto present = files::read_text(file); present && *present == own_logging_configuration()) return {};
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    return files::write_atomic(file, own_logging_configuration());
}

template std::optional<std::vector<std::uint32_t>> log4j_core_version<Json>(const Json&);
template std::optional<std::vector<std::uint32_t>> log4j_core_version<SortedJson>(const SortedJson&);
template bool lookups_need_configuration<Json>(const Json&);
template bool lookups_need_configuration<SortedJson>(const SortedJson&);
template const Json* client_logging<Json>(const Json&);
template const SortedJson* client_logging<SortedJson>(const SortedJson&);
template void keep_game_logging<Json>(Json&, const Json&, const Json&);
template void keep_game_logging<SortedJson>(SortedJson&, const SortedJson&, const SortedJson&);

}  // namespace orvel::launch
