#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/window_list.h"

// Last: Xlib's macros (None, Bool, ...) would clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace orvel {
namespace {

using namespace std::chrono_literals;

// A display of its own, so that setting a window manager's client list cannot disturb the other
// tests that share the session's display.
class PrivateDisplay {
public:
    PrivateDisplay() {
        process::SpawnOptions options;
        options.capture_output = true;
        // Only the display number on stdout: a server that finds lower numbers taken warns about
        // each on stderr first.
        options.separate_error_output = true;
        auto server = process::spawn({"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"}, options);
        if (!server) return;
        server_ = std::move(*server);
        for (auto deadline = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < deadline;) {
            std::string out = server_->output();
            if (auto end = out.find('\n'); end != std::string::npos) {
                name_ = ":" + out.substr(0, end);
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
    }
    ~PrivateDisplay() {
        if (!server_) return;
        server_->kill();
        (void)server_->wait();
    }
    const std::optional<std::string>& name() const { return name_; }

private:
    std::unique_ptr<process::Child> server_;
    std::optional<std::string> name_;
};

Window make_window(Display* display, std::optional<long> pid, bool mapped) {
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 50, 50, 0, 0, 0);
    if (pid) {
        Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
        long value = *pid;
        XChangeProperty(display, window, pid_atom, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&value), 1);
    }
    if (mapped) XMapWindow(display, window);
    return window;
}

TEST(WindowList, RootChildrenOrTheWindowManagersClientList) {
    PrivateDisplay server;
    if (!server.name()) GTEST_SKIP() << "no Xvfb";
    Display* display = XOpenDisplay(server.name()->c_str());
    ASSERT_NE(display, nullptr);
    const int pid = 424242;
    Window shown = make_window(display, pid, true);
    Window hidden = make_window(display, pid, false);
    make_window(display, 7, true);
    make_window(display, std::nullopt, true);
    // A pop-up of the same process (a tooltip, a splash) is not its window.
    Window popup = make_window(display, pid, false);
    XSetWindowAttributes override{};
    override.override_redirect = True;
    XChangeWindowAttributes(display, popup, CWOverrideRedirect, &override);
    XMapWindow(display, popup);
    XSync(display, False);

    // No window manager: the root's mapped children with the pid.
    EXPECT_EQ(window_list::top_level_windows(pid, server.name()->c_str()), std::vector<std::uint64_t>{shown});

    // A window manager's list is taken as it stands: it names what it shows.
    Atom client_list = XInternAtom(display, "_NET_CLIENT_LIST", False);
    long managed[] = {static_cast<long>(hidden)};
    XChangeProperty(display, DefaultRootWindow(display), client_list, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(managed), 1);
    XSync(display, False);
    EXPECT_EQ(window_list::top_level_windows(pid, server.name()->c_str()), std::vector<std::uint64_t>{hidden});

    // A window that is gone by the time it is read is no error.
    XDestroyWindow(display, hidden);
    XSync(display, False);
    EXPECT_TRUE(window_list::top_level_windows(pid, server.name()->c_str()).empty());
    EXPECT_TRUE(window_list::top_level_windows(7, server.name()->c_str()).empty());
    XCloseDisplay(display);
}

TEST(WindowList, NoDisplayNoWindows) {
    EXPECT_TRUE(window_list::top_level_windows(1, ":31999").empty());
    EXPECT_TRUE(window_list::top_level_windows(0).empty());
}

}  // namespace
}  // namespace orvel
