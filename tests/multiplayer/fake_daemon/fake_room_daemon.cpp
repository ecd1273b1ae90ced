// A stand-in for the room tool, built by the tests: it speaks the tool's local HTTP interface as the
// launcher uses it and keeps its files the way the tool's Linux build does. It is not the tool: no rooms
// are really opened, the states only move forward one step per state request.
//
//   fake_room_daemon --hmcl FILE
//
// Like the tool on Linux, it keeps its files in $TMPDIR/terracotta (/tmp/terracotta without TMPDIR):
// the lock file terracotta.lock (the port, two bytes big-endian), held locked while the instance runs,
// and one folder per run named "YYYY-MM-DD-HH-MM-SS-PID" holding application.log (the launch line
// "Rocket has launched from http://127.0.0.1:<port>", and the room code once a room is open). Entries
// there older than a day are deleted at start. Once its port is known it writes {"port":N} to FILE
// through "FILE.tmp" and a rename. When another live instance holds the lock, it writes that
// instance's port to FILE and exits with status 0. Any other single argument (the macOS build's
// "--daemon" among them) or any other arguments are logged as "Unknown arguments: ..." and it exits
// with status 0 at once; with no argument the tool would open a browser page, which the stand-in
// cannot: it says so and exits. For the tests it also writes in its run folder requests.txt (every
// request target, one a line) and, when asked to stop, stopped.txt.
//
// FAKE_ROOM_DAEMON_MODE chooses a fault: "exit" (exits at once with status 3), "silent" (never reports
// a port), "no-digits" (a launch line without a port, and no port file), "log-only" (the launch line
// but no port file), "garbage" (answers its state with text that is no JSON), "stubborn" (ignores
// SIGTERM). FAKE_ROOM_DAEMON_STATE_DELAY_MS delays every answer to a state request.
#include <cctype>
#include <chrono>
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
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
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
    Rooms(fs::path log_dir, bool garbage, std::chrono::milliseconds delay)
        : log_dir_(std::move(log_dir)), garbage_(garbage), delay_(delay) {}

    HttpResponse answer(const HttpRequest& request) {
        if (request.path == "/state") std::this_thread::sleep_for(delay_);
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
    std::chrono::milliseconds delay_;
    std::string state_ = "waiting";
    std::string player_;
};

std::string run_folder_name() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H-%M-%S", &local);
    return std::string(stamp) + "-" + std::to_string(::getpid());
}

// The tool's clean-up of its folder: anything older than a day goes.
void remove_old_entries(const fs::path& folder) {
    std::error_code ec;
    const auto limit = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::error_code entry_ec;
        auto time = fs::last_write_time(entry.path(), entry_ec);
        if (!entry_ec && time < limit) fs::remove_all(entry.path(), entry_ec);
    }
}

// The port in the lock file, read through the descriptor that holds it.
int lock_port(int fd) {
    unsigned char bytes[2] = {};
    if (::pread(fd, bytes, 2, 0) != 2) return 0;
    return bytes[0] * 256 + bytes[1];
}

void write_port_file(const fs::path& file, int port) { write_replacing(file, "{\"port\":" + std::to_string(port) + "}"); }

}  // namespace

int main(int argc, char** argv) {
    if (argc == 1) {
        std::cerr << "no arguments: the tool would open its page in a browser now\n";
        return 0;
    }
    if (argc != 3 || std::string_view(argv[1]) != "--hmcl") {
        std::string unknown;
        for (int i = 1; i < argc; ++i) unknown += (i > 1 ? " " : "") + std::string(argv[i]);
        std::cerr << "Unknown arguments: " << unknown << "\n";
        return 0;
    }
    const fs::path port_file = argv[2];
    const std::string mode = std::getenv("FAKE_ROOM_DAEMON_MODE") ? std::getenv("FAKE_ROOM_DAEMON_MODE") : "";
    const char* delay_env = std::getenv("FAKE_ROOM_DAEMON_STATE_DELAY_MS");
    const std::chrono::milliseconds delay(delay_env ? std::atoi(delay_env) : 0);
    if (mode == "exit") return 3;

    // Signals are taken by sigwait below, not by whichever thread the server happens to run.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    const char* tmp_env = std::getenv("TMPDIR");
    const fs::path home = fs::path(tmp_env && *tmp_env ? tmp_env : "/tmp") / "terracotta";
    fs::create_directories(home);
    remove_old_entries(home);

    // The lock is held for the instance's whole run; a lock file nobody holds is a stale one and is taken.
    const fs::path lock_path = home / "terracotta.lock";
    const int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock_fd < 0) {
        std::cerr << "cannot open " << lock_path << "\n";
        return 1;
    }
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
        const int port = lock_port(lock_fd);
        if (port == 0) return 1;
        write_port_file(port_file, port);
        return 0;
    }

    const fs::path log_dir = home / run_folder_name();
    fs::create_directories(log_dir);

    Rooms rooms(log_dir, mode == "garbage", delay);
    FakeHttpServer server;
    server.on_prefix("GET", "/state", [&rooms](const HttpRequest& r) { return rooms.answer(r); });

    append(log_dir / "application.log", "starting\n");
    if (mode == "no-digits") {
        append(log_dir / "application.log", "Rocket has launched from http://127.0.0.1:port\n");
    } else if (mode != "silent") {
        const int port = server.port();
        append(log_dir / "application.log", "Rocket has launched from http://127.0.0.1:" + std::to_string(port) + "\n");
        const char lock[2] = {static_cast<char>(port >> 8), static_cast<char>(port & 0xff)};
        if (::ftruncate(lock_fd, 0) != 0 || ::pwrite(lock_fd, lock, 2, 0) != 2) return 1;
        if (mode != "log-only") write_port_file(port_file, port);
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
