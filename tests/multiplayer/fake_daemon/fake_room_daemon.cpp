// A stand-in for the room tool's daemon, built by the tests: it speaks the tool's local HTTP interface
// as the launcher uses it and announces its port in its log the way the tool does. It is not the tool:
// no rooms are really opened, the states only move forward one step per state request.
//
//   fake_room_daemon --daemon
//
// Started any other way it refuses (status 64) and writes nothing. It writes, like the tool, in
// $HOME/terracotta: the lock file (the port, two bytes big-endian) and a log folder
// "fake-<time>-<pid>" with application.log (the launch line "Rocket has launched from
// http://127.0.0.1:<port>", and the room code once a room is open). For the tests it also writes there
// requests.txt (every request target, one a line) and, when asked to stop, stopped.txt.
//
// FAKE_ROOM_DAEMON_MODE chooses a fault: "exit" (exits at once with status 3), "silent" (never reports
// a port), "no-digits" (a launch line without a port), "garbage" (answers its state with text that is
// no JSON), "stubborn" (ignores SIGTERM).
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include <unistd.h>

#include "support/fake_http_server.h"

namespace {

namespace fs = std::filesystem;
using orvel::testing::FakeHttpServer;
using orvel::testing::HttpRequest;
using orvel::testing::HttpResponse;
using Json = nlohmann::ordered_json;

constexpr const char* ROOM_CODE = "U/7K3M-Q9WD-XT2P-HC4N";

void append(const fs::path& file, std::string_view text) {
    std::ofstream out(file, std::ios::app | std::ios::binary);
    out << text;
}

void write_replacing(const fs::path& file, std::string_view text) {
    fs::path temp = file;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc | std::ios::binary);
        out << text;
    }
    fs::rename(temp, file);
}

std::string percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i] == '+' ? ' ' : text[i]);
        }
    }
    return out;
}

// The first value of each key of a query.
std::map<std::string, std::string> query_values(std::string_view query) {
    std::map<std::string, std::string> values;
    while (!query.empty()) {
        auto amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        auto eq = pair.find('=');
        std::string key(pair.substr(0, eq));
        std::string value = eq == std::string_view::npos ? "" : percent_decoded(pair.substr(eq + 1));
        values.emplace(key, value);
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return values;
}

bool room_code_form(std::string_view code) {
    if (code.size() != 21 || !code.starts_with("U/")) return false;
    for (std::size_t i = 2; i < code.size(); ++i) {
        char c = code[i];
        if ((i - 2) % 5 == 4) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) || c == 'I' || c == 'O') {
            return false;
        }
    }
    return true;
}

class Rooms {
public:
    Rooms(fs::path log_dir, bool garbage) : log_dir_(std::move(log_dir)), garbage_(garbage) {}

    HttpResponse answer(const HttpRequest& request) {
        std::lock_guard lock(mutex_);
        append(log_dir_ / "requests.txt", request.target + "\n");
        auto query = query_values(request.query);
        if (request.path == "/state") {
            if (garbage_) return HttpResponse::text("<html>not a state</html>");
            advance();
            return HttpResponse::json(state_object());
        }
        if (request.path == "/state/ide") {
            state_ = "waiting";
            return HttpResponse::text("");
        }
        if (request.path == "/state/scanning") {
            if (state_ != "waiting") return HttpResponse::status_only(400);
            player_ = query["player"];
            state_ = "host-scanning";
            return HttpResponse::json(state_object());
        }
        if (request.path == "/state/guesting") {
            if (state_ != "waiting" || !room_code_form(query["room"])) return HttpResponse::status_only(400);
            player_ = query["player"];
            state_ = "guest-connecting";
            return HttpResponse::json(state_object());
        }
        return HttpResponse::status_only(404);
    }

private:
    // One step forward per state request, as a real room would move on over time.
    void advance() {
        static const std::map<std::string, std::string> NEXT = {
            {"host-scanning", "host-starting"}, {"host-starting", "host-ok"},
            {"guest-connecting", "guest-starting"}, {"guest-starting", "guest-ok"}};
        auto next = NEXT.find(state_);
        if (next == NEXT.end()) return;
        state_ = next->second;
        // The room's code reaches the log only; the state objects leave it out, as the tool may.
        if (state_ == "host-ok") append(log_dir_ / "application.log", std::string("room opened, code: \"") + ROOM_CODE + "\"\n");
    }

    Json state_object() const {
        Json state = {{"state", state_}};
        if (state_ == "host-ok" || state_ == "guest-ok")
            state["profiles"] = Json::array({{{"name", player_}, {"uuid", "00000000-0000-3000-8000-000000000001"}}});
        return state;
    }

    std::mutex mutex_;  // guards state_, player_ and the files written per request
    fs::path log_dir_;
    bool garbage_;
    std::string state_ = "waiting";
    std::string player_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string_view(argv[1]) != "--daemon") {
        std::cerr << "usage: fake_room_daemon --daemon\n";
        return 64;
    }
    const std::string mode = std::getenv("FAKE_ROOM_DAEMON_MODE") ? std::getenv("FAKE_ROOM_DAEMON_MODE") : "";
    if (mode == "exit") return 3;

    // Signals are taken by sigwait below, not by whichever thread the server happens to run.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    const char* home_env = std::getenv("HOME");
    const fs::path home = fs::path(home_env ? home_env : ".") / "terracotta";
    const fs::path log_dir = home / ("fake-" + std::to_string(std::time(nullptr)) + "-" + std::to_string(::getpid()));
    fs::create_directories(log_dir);

    Rooms rooms(log_dir, mode == "garbage");
    FakeHttpServer server;
    server.on_prefix("GET", "/state", [&rooms](const HttpRequest& r) { return rooms.answer(r); });

    append(log_dir / "application.log", "starting\n");
    if (mode == "no-digits") {
        append(log_dir / "application.log", "Rocket has launched from http://127.0.0.1:port\n");
    } else if (mode != "silent") {
        const int port = server.port();
        append(log_dir / "application.log", "Rocket has launched from http://127.0.0.1:" + std::to_string(port) + "\n");
        const char lock[2] = {static_cast<char>(port >> 8), static_cast<char>(port & 0xff)};
        write_replacing(home / "terracotta.lock", std::string_view(lock, 2));
    }

    for (;;) {
        int signal = 0;
        sigwait(&stop_signals, &signal);
        if (mode == "stubborn") continue;
        append(log_dir / "stopped.txt", "asked to stop\n");
        break;
    }
    server.stop();
    return 0;
}
