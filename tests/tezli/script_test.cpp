// Runs every script in tests/tezli/scripts against its own inline expectations.
//
// A script is a plugin script whose comment lines carry directives for the test:
//   # file: REL = TEXT          a file below the plugin's folder before the script is built
//   # dir: REL                  a folder below the plugin's folder
//   # run: CONTROL.EVENT        run the listeners of a control event, as the page's event would
//   # run: global NAME          run the listeners of a global event
//   # run: loops                one pass of every top-level `while` body
//   # run: watch                one tick of every top-level `if`
//   # expect: LINE              the next line of the transcript, which holds in order
//                               "toast: T", "popup: T", "sleep: S", "open: PATH" and "fail: T"
//   # expect-error: TEXT        building the runtime fails with exactly this text
//   # expect-tree: JSON         the control tree; objects list only the members they check
//   # expect-meta: JSON         the metadata, by the same rule
//   # expect-page: PAGE JSON    the page injection of PAGE, by the same rule
//   # expect-runtime: JSON      counts of {controls, listeners, loops, watch_blocks, pages}
//   # expect-file: REL = TEXT   a file's whole content after the runs
//   # expect-dir: REL           a folder exists after the runs
//   # expect-absent: REL        nothing exists there after the runs
// The plugin's folder is ROOT/plugins/demo; "$ROOT" in an expectation stands for ROOT. Every run
// starts with a fresh variable map and notification list, and a failing listener does not stop the
// next one. Each step's own runs go on until no timer is pending, so sleeps finish at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fakes.h"
#include "support/case_name.h"
#include "support/temp_home.h"
#include "tezli/build.h"
#include "tezli/interpreter.h"
#include "tezli/ui_json.h"

namespace orvel::tezli {
namespace {

namespace fs = std::filesystem;

fs::path scripts_dir() { return fs::path(ORVEL_TEST_SOURCE_DIR) / "tezli" / "scripts"; }

std::vector<std::string> script_names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scripts_dir()))
        if (entry.path().extension() == ".tezli") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Directive {
    std::string key, value;
};

// Directive lines: "# KEY: VALUE" anywhere in the script, at any indentation.
std::vector<Directive> directives(const std::string& script) {
    std::vector<Directive> out;
    std::istringstream lines(script);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto hash = line.find_first_not_of(" \t");
        if (hash == std::string::npos || line.compare(hash, 2, "# ") != 0) continue;
        const auto colon = line.find(": ", hash + 2);
        const auto key = line.substr(hash + 2, colon == std::string::npos ? std::string::npos : colon - hash - 2);
        static const std::vector<std::string> keys{"file", "dir", "run", "expect", "expect-error", "expect-tree",
                                                   "expect-meta", "expect-page", "expect-runtime", "expect-file",
                                                   "expect-dir", "expect-absent"};
        if (colon == std::string::npos || std::find(keys.begin(), keys.end(), key) == keys.end()) continue;
        out.push_back({key, line.substr(colon + 2)});
    }
    return out;
}

std::pair<std::string, std::string> split_assignment(const std::string& value) {
    const auto eq = value.find(" = ");
    if (eq == std::string::npos) return {value, {}};
    return {value.substr(0, eq), value.substr(eq + 3)};
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
}

// Whether `actual` has everything `expected` names: objects by the members given, arrays element by
// element and of the same length, everything else by equality.
bool matches(const Json& expected, const Json& actual) {
    if (expected.is_object()) {
        if (!actual.is_object()) return false;
        for (const auto& [key, value] : expected.items())
            if (!actual.contains(key) || !matches(value, actual[key])) return false;
        return true;
    }
    if (expected.is_array()) {
        if (!actual.is_array() || actual.size() != expected.size()) return false;
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (!matches(expected[i], actual[i])) return false;
        return true;
    }
    return expected == actual;
}

Json parse_expected(const std::string& text) {
    Json value = Json::parse(text, nullptr, false);
    EXPECT_FALSE(value.is_discarded()) << "not JSON: " << text;
    return value;
}

std::string seconds_text(std::chrono::nanoseconds delay) {
    return number_text(std::chrono::duration<double>(delay).count());
}

class ScriptRunner {
public:
    ScriptRunner() : base_(root_.path() / "plugins" / "demo") {
        fs::create_directories(base_);
        fs::create_directories(root_.path() / "cwd");
        opener_->on_open = [this](const std::string& target) { side("open: " + shown(target)); };
        timers_->on_sleep = [this](std::chrono::nanoseconds d) { side("sleep: " + seconds_text(d)); };
    }

    const fs::path& base() const { return base_; }
    std::string shown(const std::string& text) const { return replace_all(text, root_.path().string(), "$ROOT"); }
    fs::path at(const std::string& relative) const { return base_ / relative; }

    // Runs one step and appends what it produced to the transcript.
    void step(const RuntimeHandle& runtime, const std::string& what) {
        Run run(Host{opener_, timers_, true, 0});
        current_ = &run;
        std::vector<Block> blocks;
        bool pass = false;
        runtime->with([&](const PluginRuntime& r) {
            if (what == "loops") {
                blocks = r.loops, pass = true;
            } else if (what == "watch") {
                blocks = r.watch_blocks;
            } else {
                ListenerTarget target{ListenerTarget::Kind::GlobalEvent, {}};
                std::string event;
                if (what.starts_with("global ")) {
                    target.name = what.substr(7);
                } else {
                    const auto dot = what.find('.');
                    target = {ListenerTarget::Kind::ControlEvent, what.substr(0, dot)};
                    event = what.substr(dot + 1);
                }
                for (const auto& l : r.listeners)
                    if (l.target == target && (l.event.empty() || l.event == event)) blocks.push_back(l.body);
            }
        });
        for (const auto& block : blocks) {
            bool finished = false;
            auto done = [&](Result<void> r) {
                if (!r) side("fail: " + shown(r.error().message));
                finished = true;
            };
            start(pass ? exec_block_pass(runtime, *block, run) : exec_block(runtime, *block, run), done);
            while (!finished && timers_->fire_next()) {
            }
            ASSERT_TRUE(finished) << "a run of " << what << " never finished";
        }
        flush(run);
        current_ = nullptr;
    }

    std::vector<std::string> transcript;

private:
    // Something that happened outside the notification list, placed after the notifications so far.
    void side(std::string line) { pending_.push_back({current_ ? current_->notes.size() : 0, std::move(line)}); }

    void flush(const Run& run) {
        std::size_t next = 0;
        for (std::size_t i = 0; i <= run.notes.size(); ++i) {
            while (next < pending_.size() && pending_[next].first == i) transcript.push_back(pending_[next++].second);
            if (i == run.notes.size()) break;
            const auto& n = run.notes[i];
            transcript.push_back((n.kind == Notify::Kind::Popup ? "popup: " : "toast: ") + shown(n.text));
        }
        pending_.clear();
    }

    orvel::testing::TempDir root_;
    fs::path base_;
    std::shared_ptr<testing::RecordingOpener> opener_ = std::make_shared<testing::RecordingOpener>();
    std::shared_ptr<testing::QueuedTimers> timers_ = std::make_shared<testing::QueuedTimers>();
    Run* current_ = nullptr;
    std::vector<std::pair<std::size_t, std::string>> pending_;
};

class Script : public ::testing::TestWithParam<std::string> {};

TEST_P(Script, MeetsItsExpectations) {
    const std::string script = orvel::testing::read_file(scripts_dir() / GetParam());
    const auto lines = directives(script);
    // A script whose every expectation is misspelt would otherwise pass while checking nothing.
    ASSERT_TRUE(std::any_of(lines.begin(), lines.end(), [](const Directive& d) { return d.key.starts_with("expect"); }))
        << GetParam() << " states no expectation";
    ScriptRunner runner;
    // "today" is relative to the working folder; keep it inside the test's own folder.
    const auto saved_cwd = fs::current_path();
    fs::current_path(runner.base().parent_path().parent_path() / "cwd");
    struct Restore {
        fs::path path;
        ~Restore() { fs::current_path(path); }
    } restore{saved_cwd};

    for (const auto& d : lines) {
        const auto [rel, content] = split_assignment(d.value);
        if (d.key == "file") {
            fs::create_directories(runner.at(rel).parent_path());
            std::ofstream(runner.at(rel), std::ios::binary) << content;
        } else if (d.key == "dir") {
            fs::create_directories(runner.at(rel));
        }
    }

    auto built = build_runtime(script, runner.base());
    std::vector<std::string> expected;
    for (const auto& d : lines)
        if (d.key == "expect") expected.push_back(d.value);
    for (const auto& d : lines) {
        if (d.key != "expect-error") continue;
        ASSERT_FALSE(built) << "expected the error " << d.value;
        EXPECT_EQ(runner.shown(built.error().message), d.value);
        return;
    }
    ASSERT_TRUE(built) << built.error().message;
    auto runtime = std::make_shared<SharedRuntime>(std::move(*built));

    for (const auto& d : lines)
        if (d.key == "run") runner.step(runtime, d.value);
    EXPECT_EQ(runner.transcript, expected);

    runtime->with([&](const PluginRuntime& r) {
        for (const auto& d : lines) {
            const auto [rel, content] = split_assignment(d.value);
            if (d.key == "expect-tree") {
                EXPECT_TRUE(matches(parse_expected(d.value), controls_to_json(r.controls)))
                    << controls_to_json(r.controls).dump();
            } else if (d.key == "expect-meta") {
                const Json meta{{"name", r.meta.name}, {"version", r.meta.version}, {"description", r.meta.description},
                                {"icon", r.meta.icon}, {"min", r.meta.min}};
                EXPECT_TRUE(matches(parse_expected(d.value), meta)) << meta.dump();
            } else if (d.key == "expect-page") {
                const auto space = d.value.find(' ');
                const auto page = page_inject_controls_to_json(r, d.value.substr(0, space));
                EXPECT_TRUE(matches(parse_expected(d.value.substr(space + 1)), page)) << page.dump();
            } else if (d.key == "expect-runtime") {
                const Json counts{{"controls", r.controls.size()}, {"listeners", r.listeners.size()},
                                  {"loops", r.loops.size()}, {"watch_blocks", r.watch_blocks.size()},
                                  {"pages", r.pages.size()}};
                EXPECT_TRUE(matches(parse_expected(d.value), counts)) << counts.dump();
            } else if (d.key == "expect-file") {
                EXPECT_EQ(orvel::testing::read_file(runner.at(rel)), content) << rel;
            } else if (d.key == "expect-dir") {
                EXPECT_TRUE(fs::is_directory(runner.at(rel))) << rel;
            } else if (d.key == "expect-absent") {
                std::error_code ec;
                EXPECT_FALSE(fs::exists(fs::symlink_status(runner.at(rel), ec))) << rel;
            }
        }
    });
}

std::string test_name(const ::testing::TestParamInfo<std::string>& info) {
    return orvel::testing::sanitize(info.param.substr(0, info.param.rfind('.')));
}

INSTANTIATE_TEST_SUITE_P(Scripts, Script, ::testing::ValuesIn(script_names()), test_name);

}  // namespace
}  // namespace orvel::tezli
