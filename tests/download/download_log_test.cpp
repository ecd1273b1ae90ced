// The installation log: the diagnostics always, the named file once there is one.
#include <algorithm>
#include <chrono>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "download/download_log.h"
#include "download/download_fixture.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;

// Makes notes through one log while the file it names changes, then compares both files and the
// diagnostics buffer line by line. The stamps come from the running clock, so the calls are
// bracketed by two readings in whole seconds, and an expected line may carry any second between
// them.
std::uint64_t now_seconds() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(DownloadLog, LinesGoToTheFileNamedLast) {
    TempDir dir;
    const fs::path first = dir.path() / "one.log", second = dir.path() / "two.log";
    const std::uint64_t from = now_seconds();
    DiagnosticsBuffer diagnostics;
    download::DownloadLog log(diagnostics);
    log.name_file(first);
    log.note("first line");
    log.note("");
    log.name_file(second);
    log.note("second\nline");
    const std::uint64_t to = now_seconds();

    // Whole lines: `form` stamped with a second of the calls, `rest` as the lines that follow.
    auto expect_lines = [&](const std::vector<std::string>& got, const char* form,
                            const std::vector<std::pair<std::string, std::vector<std::string>>>& entries) {
        std::vector<std::string> expected;
        for (const auto& [message, rest] : entries) {
            std::string stamped;
            // Tries each second in the bracket: with 100 and 101, both "[100] first line" and
            // "[101] first line" are accepted. If neither is found, the expectation falls back to
            // `from`, so the comparison fails and prints a readable line.
            for (std::uint64_t t = from; t <= to && stamped.empty(); ++t) {
                std::string candidate = fmt::format(fmt::runtime(form), t, message);
                if (std::find(got.begin(), got.end(), candidate) != got.end()) stamped = candidate;
            }
            expected.push_back(stamped.empty() ? fmt::format(fmt::runtime(form), from, message) : stamped);
            expected.insert(expected.end(), rest.begin(), rest.end());
        }
        EXPECT_EQ(got, expected);
    };
    expect_lines(lines_of(read_file(first)), "[{}] {}", {{"first line", {}}, {"", {}}});
    expect_lines(lines_of(read_file(second)), "[{}] {}", {{"second", {"line"}}});
    // The diagnostics hold all three notes in order, while each file holds only those made while
    // it was the named one. The text after a newline inside a message follows without a stamp of
    // its own.
    expect_lines(lines_of(diagnostics.text()), "[下载 {}s] {}", {{"first line", {}}, {"", {}}, {"second", {"line"}}});

    // A folder that has gone: the call still returns, and nothing is created.
    log.name_file(dir.path() / "gone" / "x.log");
    log.note("dropped");
    EXPECT_FALSE(fs::exists(dir.path() / "gone"));
}

}  // namespace
}  // namespace orvel::testing
