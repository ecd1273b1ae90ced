#pragma once
// The Touch Bar's presenter: the bar's items, buttons and progress bar as the window would show them.
// This platform has no Touch Bar, so nothing is drawn; the state is kept and changed exactly as on a
// Mac, and only on the main thread: the commands, which run on workers, post their work there.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/events.h"

namespace orvel::touchbar {

// Runs a task on the main thread after everything already posted (the shell's run-on-main facility).
using PostToMain = std::function<void(std::function<void()>)>;
// Told the action text of a pressed button.
using OnAction = std::function<void(const std::string&)>;

struct Item {
    enum class Kind { button, progress };
    std::string identifier;
    Kind kind = Kind::button;
    std::string title;     // buttons
    long tag = -1;         // buttons: the index of their row
    bool tinted = false;   // buttons: the primary one is tinted green
};

class Presenter : public std::enable_shared_from_this<Presenter> {
public:
    Presenter(PostToMain post, OnAction on_action);

    // Main thread. Shows the bar: the system asks for every item the bar lists, which creates the
    // progress bar (until then progress changes are dropped).
    void present();
    // Main thread. One item the system asks for; none for an identifier that names no item.
    std::optional<Item> make_item(std::string_view identifier);
    // Main thread. A press of the button with this tag; other tags are ignored.
    void press(long tag);

    // Any thread: the work is posted to the main thread.
    void set_progress(double value);
    void update_active_items(std::vector<std::string> active);

    // Main thread: the bar's state.
    const std::vector<std::string>& items() const { return items_; }
    // The progress bar's value, none while the bar has no progress bar.
    std::optional<double> progress() const { return progress_; }

    // Main thread: presses this button right after the page's first choice of page buttons (the
    // page is listening to `touchbar-action` by then). The end-to-end tests' hook.
    void press_after_first_update(long tag) { pending_press_ = tag; }

private:
    PostToMain post_;
    OnAction on_action_;
    // Main thread only.
    std::vector<std::string> items_;
    std::optional<double> progress_;
    std::optional<long> pending_press_;
};

// The process's bar: made once where the commands are registered, filled by setup, read by the
// commands from any thread.
class BarSlot {
public:
    void hold(std::shared_ptr<Presenter> bar);
    // The bar, or null before setup (the commands then change nothing).
    std::shared_ptr<Presenter> current() const;

private:
    mutable std::mutex mutex_;  // guards bar_
    std::shared_ptr<Presenter> bar_;
};

// Main thread, once: builds the process's bar into `slot`, whose presses emit `touchbar-action`
// through `events` (which must outlive the process's tasks), and shows it. `press_on_start` presses
// the button of that action once the page has chosen its page buttons (the end-to-end tests' hook;
// the launcher passes it only when driven by automation).
void setup(BarSlot& slot, PostToMain post, Emitter& events, std::optional<std::string> press_on_start = std::nullopt);

// The end-to-end tests' press hook: the variable of the process environment that names the action
// to press once (start-up reads it, and only when driven by automation).
inline constexpr const char* TEST_PRESS_VARIABLE = "ORVEL_TOUCHBAR_TEST_PRESS";

}  // namespace orvel::touchbar
