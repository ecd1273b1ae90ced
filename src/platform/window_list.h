#pragma once
// The top-level windows a process shows, read from the display server. On X11: the window manager's
// client list (_NET_CLIENT_LIST) when a manager keeps one, else the root window's mapped children;
// either way only windows tagged with the process id (_NET_WM_PID), and of the root's children only
// ordinary ones (no override-redirect pop-ups). Without a display: none.
#include <cstdint>
#include <vector>

namespace orvel::window_list {

// Never fails: a display that cannot be reached or a window that vanishes while it is read gives
// fewer windows, never an error. `display` names the X display; none means the one DISPLAY names.
std::vector<std::uint64_t> top_level_windows(int pid, const char* display = nullptr);

}  // namespace orvel::window_list
