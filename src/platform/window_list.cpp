#include "platform/window_list.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace orvel::window_list {

namespace {

// Displays this file has open. A window can vanish between listing and reading it; the error that
// gives must not end the process, which is what Xlib's default handler does. Errors on other
// connections (the shell's own) go on to whichever handler was installed before.
std::mutex OUR_DISPLAYS_MUTEX;  // guards OUR_DISPLAYS
std::vector<Display*> OUR_DISPLAYS;
XErrorHandler PREVIOUS_HANDLER = nullptr;

int on_x_error(Display* display, XErrorEvent* event) {
    {
        std::lock_guard lock(OUR_DISPLAYS_MUTEX);
        if (std::find(OUR_DISPLAYS.begin(), OUR_DISPLAYS.end(), display) != OUR_DISPLAYS.end()) return 0;
    }
    return PREVIOUS_HANDLER ? PREVIOUS_HANDLER(display, event) : 0;
}

class Connection {
public:
    explicit Connection(const char* name) {
        static std::once_flag installed;
        std::call_once(installed, [] { PREVIOUS_HANDLER = XSetErrorHandler(on_x_error); });
        display_ = XOpenDisplay(name);
        if (display_ == nullptr) return;
        std::lock_guard lock(OUR_DISPLAYS_MUTEX);
        OUR_DISPLAYS.push_back(display_);
    }
    ~Connection() {
        if (display_ == nullptr) return;
        XCloseDisplay(display_);
        std::lock_guard lock(OUR_DISPLAYS_MUTEX);
        OUR_DISPLAYS.erase(std::find(OUR_DISPLAYS.begin(), OUR_DISPLAYS.end(), display_));
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Display* get() const { return display_; }

private:
    Display* display_ = nullptr;
};

// A property of 32-bit items (CARDINAL or WINDOW) as a list; empty when it is missing.
std::vector<unsigned long> long_property(Display* display, Window window, Atom property, Atom type) {
    std::vector<unsigned long> values;
    Atom actual_type = None;
    int actual_format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(display, window, property, 0, 1L << 20, False, type, &actual_type, &actual_format,
                                    &count, &remaining, &data);
    if (status == Success && data != nullptr && actual_type == type && actual_format == 32) {
        // Xlib hands 32-bit items to the client as longs.
        auto* items = reinterpret_cast<unsigned long*>(data);
        values.assign(items, items + count);
    }
    if (data != nullptr) XFree(data);
    return values;
}

bool has_pid(Display* display, Window window, Atom pid_atom, int pid) {
    auto values = long_property(display, window, pid_atom, XA_CARDINAL);
    return !values.empty() && static_cast<std::uint32_t>(values.front()) == static_cast<std::uint32_t>(pid);
}

// Shown as an ordinary window: mapped, and not an override-redirect one (menus, tooltips, splash
// pop-ups), which sit above the normal window layer the way such windows do on every desktop.
bool is_shown_window(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable &&
           !attributes.override_redirect;
}

}  // namespace

std::vector<std::uint64_t> top_level_windows(int pid, const char* display_name) {
    std::vector<std::uint64_t> found;
    if (pid <= 0) return found;
    Connection connection(display_name);
    Display* display = connection.get();
    if (display == nullptr) return found;
    Window root = DefaultRootWindow(display);
    Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    Atom client_list = XInternAtom(display, "_NET_CLIENT_LIST", True);

    std::vector<unsigned long> managed;
    if (client_list != None) managed = long_property(display, root, client_list, XA_WINDOW);
    if (!managed.empty()) {
        // A window manager lists the windows it shows; their own frames carry no pid.
        for (unsigned long window : managed)
            if (has_pid(display, window, pid_atom, pid)) found.push_back(window);
    } else {
        Window root_back = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, root, &root_back, &parent, &children, &count) != 0 && children != nullptr) {
            for (unsigned int i = 0; i < count; ++i)
                if (has_pid(display, children[i], pid_atom, pid) && is_shown_window(display, children[i]))
                    found.push_back(children[i]);
        }
        if (children != nullptr) XFree(children);
    }
    XSync(display, False);
    return found;
}

}  // namespace orvel::window_list
