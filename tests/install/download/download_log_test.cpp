// The installation log: the diagnostics always, the named file once there is one.
#include <gtest/gtest.h>

#include "install/download/download_log.h"
#include "install/install_fixture.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;

TEST(DownloadLog, LinesGoToTheFileNamedLast) {
    TempDir dir;
    const fs::path first = dir.path() / "one.log", second = dir.path() / "two.log";
    install::set_download_log_path(first);
    DiagnosticsBuffer diagnostics;
    install::dl_log(diagnostics, "first line");
    install::dl_log(diagnostics, "");
    EXPECT_NE(diagnostics.text().find("s] first line\n"), std::string::npos);
    EXPECT_EQ(diagnostics.text().rfind("[下载 ", 0), 0u);
    install::set_download_log_path(second);
    install::dl_log(diagnostics, "second\nline");
    auto lines_of = [](const fs::path& p) {
        std::string text = read_file(p);
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) out.push_back(line.substr(line.find(']') + 1));
        return out;
    };
    EXPECT_EQ(lines_of(first), (std::vector<std::string>{" first line", " "}));
    EXPECT_EQ(lines_of(second), (std::vector<std::string>{" second", "line"}));

    // A folder that has gone: the call still returns, and nothing is created.
    install::set_download_log_path(dir.path() / "gone" / "x.log");
    install::dl_log(diagnostics, "dropped");
    EXPECT_FALSE(fs::exists(dir.path() / "gone"));
}

}  // namespace
}  // namespace orvel::testing
