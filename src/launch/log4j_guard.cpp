#include "launch/log4j_guard.h"

#include <string_view>

#include <fmt/format.h>

#include "platform/fs.h"

namespace orvel::launch {

namespace {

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

}  // namespace orvel::launch
