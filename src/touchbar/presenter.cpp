#include "touchbar/presenter.h"

#include <mutex>
#include <utility>

#include "touchbar/model.h"

namespace orvel::touchbar {

Presenter::Presenter(PostToMain post, OnAction on_action)
    : post_(std::move(post)), on_action_(std::move(on_action)), items_(initial_items()) {}

void Presenter::present() {
    for (const auto& id : items_) make_item(id);
}

std::optional<Item> Presenter::make_item(std::string_view identifier) {
    if (identifier == PROGRESS_ID) {
        // A new progress bar each time it is asked for, starting empty, as the system's does.
        progress_ = 0.0;
        return Item{std::string(identifier), Item::Kind::progress, {}, -1, false};
    }
    const ButtonDef* button = button_by_identifier(identifier);
    if (!button) return std::nullopt;
    auto tag = static_cast<long>(button - buttons().data());
    return Item{std::string(identifier), Item::Kind::button, std::string(button->title), tag, button->primary};
}

void Presenter::press(long tag) {
    const ButtonDef* button = button_by_tag(tag);
    if (button && on_action_) on_action_(std::string(button->action));
}

void Presenter::set_progress(double value) {
    // The value goes to the bar unchanged: the page sends 0 to 100 and the bar's range is the same.
    post_([self = shared_from_this(), value] {
        if (self->progress_) self->progress_ = value;
    });
}

void Presenter::update_active_items(std::vector<std::string> active) {
    post_([self = shared_from_this(), active = std::move(active)] {
        self->items_ = items_for_active(active);
        if (auto tag = std::exchange(self->pending_press_, std::nullopt)) self->press(*tag);
    });
}

void BarSlot::hold(std::shared_ptr<Presenter> bar) {
    std::lock_guard lock(mutex_);
    bar_ = std::move(bar);
}

std::shared_ptr<Presenter> BarSlot::current() const {
    std::lock_guard lock(mutex_);
    return bar_;
}

void setup(BarSlot& slot, PostToMain post, Emitter& events, std::optional<std::string> press_on_start) {
    auto bar = std::make_shared<Presenter>(post, [&events](const std::string& action) {
        events.emit("touchbar-action", Json(action));
    });
    slot.hold(bar);
    bar->present();
    // An event sent before the page has loaded would be lost; the page's first choice of buttons
    // comes once it is listening.
    if (press_on_start) {
        if (auto tag = tag_of_action(*press_on_start)) bar->press_after_first_update(*tag);
    }
}

}  // namespace orvel::touchbar
