#pragma once
// Every time limit in one record; production values are built in, tests shorten them.
#include <chrono>

namespace orvel {

using namespace std::chrono_literals;

struct CoreTimings {
    std::chrono::milliseconds opener_limit = 10s;
};

struct Timings {
    CoreTimings core;
};

const Timings& production_timings();

}  // namespace orvel
