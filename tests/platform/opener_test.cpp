#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <thread>

#include "platform/opener.h"
#include "support/temp_home.h"

namespace orvel {
namespace {

namespace fs = std::filesystem;

// Installs a desktop handler for a private URI scheme, plain text and folders in fresh XDG folders,
// and waits for the handler to write down the argument it got.
struct FakeDesktop {
    testing::TempDir dir;
    fs::path received = dir.path() / "received.txt";

    FakeDesktop() {
        auto script = dir.write("handler.sh", "#!/bin/sh\nprintf '%s' \"$1\" > '" + received.string() + ".part'\nmv '" +
                                                  received.string() + ".part' '" + received.string() + "'\n");
        ::chmod(script.c_str(), 0755);
        dir.write("data/applications/orvel-test.desktop",
                  "[Desktop Entry]\nType=Application\nName=Orvel test handler\nExec=" + script.string() +
                      " %u\nMimeType=x-scheme-handler/x-orvel-test;text/plain;inode/directory;\n");
        dir.write("config/mimeapps.list",
                  "[Default Applications]\nx-scheme-handler/x-orvel-test=orvel-test.desktop\n"
                  "text/plain=orvel-test.desktop\ninode/directory=orvel-test.desktop\n");
        ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (dir.path() / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (dir.path() / "config").c_str(), 1);
    }

    std::string wait_for_argument() const {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fs::exists(received) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return testing::read_file(received);
    }
};

// Each case gives the exit code of its child; the fake desktop's folder is gone by the time the child
// exits (std::exit skips the destructors of the scope it is called from).
int opens_a_uri() {
    FakeDesktop desktop;
    std::string uri = "x-orvel-test://open/path?q=a%20b&x=$(touch%20pwned);y";
    auto opened = system_opener()->open(uri);
    if (!opened) {
        std::fprintf(stderr, "open failed: %s\n", opened.error().message.c_str());
        return 2;
    }
    return desktop.wait_for_argument() == uri ? 0 : 3;
}

int opens_a_folder() {
    FakeDesktop desktop;
    auto folder = desktop.dir.path() / "a folder";
    fs::create_directories(folder);
    auto opened = system_opener()->open(folder.string());
    if (!opened) {
        std::fprintf(stderr, "open failed: %s\n", opened.error().message.c_str());
        return 2;
    }
    auto got = desktop.wait_for_argument();
    // GIO hands a local file to a %u handler as its path or as its file URI.
    if (got != folder.string() && got != "file://" + desktop.dir.path().string() + "/a%20folder") {
        std::fprintf(stderr, "handler got %s\n", got.c_str());
        return 3;
    }
    return 0;
}

int refuses_an_unhandled_scheme() {
    FakeDesktop desktop;
    auto opened = system_opener()->open("x-orvel-unhandled://nothing");
    if (opened) return 2;
    if (opened.error().message.empty()) return 3;
    std::fprintf(stderr, "message: %s\n", opened.error().message.c_str());
    return 0;
}

// GIO reads the handler tables once per process, so each case runs in a fresh one.
TEST(OpenerDeathTest, OpensUrisAndPathsWithTheDefaultHandler) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(opens_a_uri()), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::exit(opens_a_folder()), ::testing::ExitedWithCode(0), "");
}

TEST(OpenerDeathTest, AnUnhandledSchemeFailsWithGioText) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(refuses_an_unhandled_scheme()), ::testing::ExitedWithCode(0), "message: ");
}

}  // namespace
}  // namespace orvel
