#pragma once
// A loaded plugin's two background tasks and the dispatch of one event to its listeners. Every run
// goes through the interpreter's tasks, so a listener or loop that sleeps holds no thread, and one
// that runs long hands its thread back now and then (the host's yield_every).
#include <chrono>
#include <cstdint>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "platform/json.h"
#include "tezli/interpreter.h"
#include "tezli/runtime.h"

namespace orvel::plugins {

// The pause after each tick of a background task.
inline constexpr std::chrono::milliseconds TASK_PERIOD{50};

// How many statements a run takes before it hands its thread back (a few milliseconds of work), so
// a plugin that loops for ever shares the workers instead of holding one.
inline constexpr std::uint64_t STEPS_PER_SLICE = 16384;

// The host every plugin run reaches the outside through: the opener, the timers, the user's files.
tezli::Host plugin_host(std::shared_ptr<Opener> opener, std::shared_ptr<tezli::Timers> timers);

// Starts the loop task (one pass of every top-level `while` body per tick, the list copied once) and
// then the condition task (every top-level `if` per tick, the list copied afresh each time). Both
// repeat TASK_PERIOD after their tick's work ends, until the runtime is stopped.
void start_tasks(const tezli::RuntimeHandle& runtime, const tezli::Host& host);

struct DispatchResult {
    std::vector<tezli::Notify> notes;
    Json tree;  // the plugin's control tree after the listeners ran
};

// Runs every listener of `target` whose event is empty or `event`, one after the other with one
// shared variable map; a failing listener adds the toast "插件执行出错: …" and the next one runs.
// `done` is called once, on whichever thread finishes the last listener.
void dispatch_event(const tezli::RuntimeHandle& runtime, const tezli::Host& host, const tezli::ListenerTarget& target,
                    const std::string& event, std::function<void(DispatchResult)> done);

}  // namespace orvel::plugins
