// Times the plugin commands the page waits on: plugin_ui_event for a listener that walks a loop of
// 10,000 steps, and plugin_list over a folder of 200 plugins (first scan, and a later one).
//   orvel_plugins_bench event RUNS          median milliseconds per event, from the call to its answer
//   orvel_plugins_bench list FOLDER RUNS    writes 200 plugins to FOLDER; median ms of a first and a later list
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/app_state.h"
#include "core/command_table.h"
#include "platform/credentials.h"
#include "platform/diagnostics.h"
#include "platform/endpoints.h"
#include "platform/timings.h"
#include "plugins/commands.h"
#include "plugins/tasks.h"
#include "tezli/timers.h"

namespace {

using namespace orvel;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The 10,000-step loop; the reference script runs the same one.
constexpr const char* LOOP_PLUGIN = R"(name: 'Loop'
t = CreateText('')
b = CreateButton('go')
listen b.click:
  for i in 0..10000:
    t = i
)";

// Reports success without opening anything, so a run never starts another program.
class NoOpener final : public Opener {
public:
    Result<void> open(const std::string&) override { return {}; }
};

// Background ticks are not what is measured: they never fire here.
class IdleTimers final : public tezli::Timers {
public:
    tezli::CancelTimer after(std::chrono::nanoseconds, std::function<void()>) override { return {}; }
};

// A plugin registry of its own with a command table and context around it, so the benchmarks reach
// the plugins by command name.
struct Bench {
    explicit Bench(fs::path root, std::shared_ptr<tezli::Timers> timers)
        : state(std::make_shared<plugins::PluginRegistryState>(
              std::move(root), plugins::plugin_host(std::make_shared<NoOpener>(), std::move(timers)),
              standard_error())) {
        plugins::register_plugin_commands(table, state);
    }
    // Ends the process with status 1 when the command fails, so a failed command never becomes a
    // sample and callers need no check of their own.
    Json call(const std::string& name, const Json& args) {
        auto answer = dispatch(table, name, args, context);
        if (!answer) {
            std::fprintf(stderr, "%s failed: %s\n", name.c_str(), answer.error().message.c_str());
            std::exit(1);
        }
        return *answer;
    }

    std::shared_ptr<plugins::PluginRegistryState> state;
    CommandTable table;
    NoOpener opener;
    struct Silent final : Emitter {
        void emit(const std::string&, const Json&) override {}
    } events;
    AppState app{fs::temp_directory_path() / "orvel-bench-unused.json", fs::temp_directory_path() / "orvel-bench-unused", AppConfig::fresh(), memory_credential_store()};
    Endpoints endpoints;
    // Built from app, events, opener and endpoints; members are initialised in the order they are
    // declared, so this one has to stay below them.
    CommandContext context{app, events, opener, endpoints, production_timings()};
};

// Sorts its own copy and takes the element at size / 2, the upper middle one for an even count: of
// 4 samples it answers the third smallest. There must be at least one sample.
double median_ms(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

template <class F>
double time_ms(F&& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

int event_bench(int runs) {
    // The process id in the name keeps two runs at the same time out of each other's folder.
    const fs::path root = fs::temp_directory_path() / fmt::format("orvel-plugins-bench-{}", ::getpid());
    write_text(root / "loop" / "main.tezli", LOOP_PLUGIN);
    fs::permissions(root, fs::perms::owner_all);
    Bench bench(root, tezli::runtime_timers());
    // The registry is empty until the plugins are listed, so this untimed call has to come before
    // the first event.
    bench.call("plugin_list", Json::object());
    const Json args{{"id", "loop"}, {"control", "b"}, {"event", "click"}};
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        Json answer;
        samples.push_back(time_ms([&] { answer = bench.call("plugin_ui_event", args); }));
        // The loop's end is exclusive, so its last assignment leaves 9999 in t, the first control
        // of the tree. With another text the sample does not stand for a full loop, and the
        // benchmark stops.
        if (answer["tree"][0]["text"] != "9999") {
            std::fprintf(stderr, "the loop did not finish: %s\n", answer.dump().c_str());
            return 1;
        }
    }
    std::printf("%.3f\n", median_ms(samples));
    fs::remove_all(root);
    return 0;
}

int list_bench(const fs::path& root, int runs) {
    fs::create_directories(root);
    fs::permissions(root, fs::perms::owner_all);
    // 37 shares no factor with 200, so (i * 37) % 200 gives every name number once but out of
    // folder order: plugin-001 is named Plugin 037 and plugin-006 is named Plugin 022.
    for (int i = 0; i < 200; ++i)
        write_text(root / fmt::format("plugin-{:03}", i) / "main.tezli",
                   fmt::format("name: 'Plugin {:03}'\nversion: '1.{}'\ndescription: 'one of many'\nicon: 'icon.png'\n"
                               "b = CreateButton('go')\nlisten b.click (toast 'hi')\n",
                               (i * 37) % 200, i));
    std::vector<double> first, later;
    for (int i = 0; i < runs; ++i) {
        // A new registry in each run makes the next call a first scan again; the second timed call
        // asks the same registry once more.
        Bench bench(root, std::make_shared<IdleTimers>());
        Json list;
        first.push_back(time_ms([&] { list = bench.call("plugin_list", Json::object()); }));
        // The count has to be exact, so a folder that already holds other plugins ends the
        // benchmark here.
        if (list.size() != 200) {
            std::fprintf(stderr, "listed %zu plugins\n", list.size());
            return 1;
        }
        later.push_back(time_ms([&] { bench.call("plugin_list", Json::object()); }));
    }
    std::printf("%.3f %.3f\n", median_ms(first), median_ms(later));
    return 0;
}

}  // namespace

// The exit status is 0 after printed medians, 1 for a failed command or check, and 2 for arguments
// that match neither mode.
int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "event" && argc == 3) return event_bench(std::stoi(argv[2]));
    if (mode == "list" && argc == 4) return list_bench(argv[2], std::stoi(argv[3]));
    std::printf("usage: %s event RUNS | list FOLDER RUNS\n", argv[0]);
    return 2;
}
