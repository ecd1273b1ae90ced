// A stand-in for the room tool, built by the tests: it speaks the tool's local HTTP interface as the
// launcher uses it and keeps its files the way the tool's Linux build does. It is not the tool: no rooms
// are really opened, the states only move forward one step per state request.
//
//   fake_room_daemon --hmcl FILE
//
// Like the tool on Linux, it keeps its files in $TMPDIR/terracotta (/tmp/terracotta without TMPDIR):
// the lock file terracotta.lock (the port, two bytes big-endian), held locked while the instance runs,
// and one folder per run named "YYYY-MM-DD-HH-MM-SS-PID" holding application.log (the launch line
// "Rocket has launched from http://127.0.0.1:<port>", then each state change with the room inside it,
// `Switch to AppState::HostOk { room: Room { code: "U/…", .. }, .. }`). Entries there older than a day
// are deleted at start. Once its port is known it writes {"port":N} to FILE through "FILE.tmp" and a
// rename. When another live instance holds the lock, it writes that instance's port to FILE and exits
// with status 0. Any other single argument (the macOS build's "--daemon" among them) or any other
// arguments are logged as "Unknown arguments: ..." and it exits with status 0 at once; with no argument
// the tool would open a browser page, which the stand-in cannot: it says so and exits.
//
// As the tool does, its "state" never holds "code": the room's code is "room" in the states
// host-starting, host-ok, guest-connecting and guest-starting, and guest-ok has none; the players are
// "profiles" of {machine_id, name, vendor, kind}. "meta" answers an object naming the tool's version
// and target. Opening or joining a room starts a separate network process (here a sleeper), which ends
// only when the room is left ("state/ide") or another room is entered, never with the stand-in: on
// SIGTERM it stops its server and exits, leaving that process running, as the tool does.
//
// For the tests it also writes in its run folder requests.txt (every request target, one a line),
// network.txt (the process id of each network process it started, one a line) and, when asked to
// stop, stopped.txt.
//
// FAKE_ROOM_DAEMON_MODE chooses a fault: "exit" (exits at once with status 3), "silent" (never reports
// a port), "no-digits" (a launch line without a port, and no port file), "log-only" (the launch line
// but no port file), "garbage" (answers its state with text that is no JSON), "stubborn" (ignores
// SIGTERM), "hung" (a request of "state/ide" is held for half a minute and then answered without
// leaving the room, as a tool whose room is stuck; on SIGTERM it waits for that request).
// FAKE_ROOM_DAEMON_STATE_DELAY_MS delays every answer to a state request.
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
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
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

// A code as the tool reads one to join: letters in either case, I read as 1 and O as 0, then
// "U/" and four groups of four base-34 digits (0-9, A-Z without I and O) whose value, the first digit
// the lowest, is a multiple of 7. None when the text is no such code.
std::optional<std::string> joinable_room_code(std::string_view text) {
    static constexpr std::string_view DIGITS = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ";
    std::string code;
    for (char c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        code.push_back(c == 'I' ? '1' : c == 'O' ? '0' : c);
    }
    if (code.size() != 21 || !code.starts_with("U/")) return std::nullopt;
    int remainder = 0;  // 34 is -1 modulo 7: the digits count with alternating signs
    int place = 0;
    for (std::size_t i = 2; i < code.size(); ++i) {
        if ((i - 2) % 5 == 4) {
            if (code[i] != '-') return std::nullopt;
            continue;
        }
        const auto digit = DIGITS.find(code[i]);
        if (digit == std::string_view::npos) return std::nullopt;
        remainder = (remainder + (place++ % 2 == 0 ? 1 : 6) * static_cast<int>(digit)) % 7;
    }
    if (remainder != 0) return std::nullopt;
    return code;
}

// The tool's own names for its states, as its log writes them when it switches.
const std::map<std::string, std::string> LOGGED_NAME = {
    {"waiting", "Waiting"},          {"host-scanning", "HostScanning"}, {"host-starting", "HostStarting"},
    {"host-ok", "HostOk"},           {"guest-connecting", "GuestConnecting"}, {"guest-starting", "GuestStarting"},
    {"guest-ok", "GuestOk"}};

constexpr const char* VENDOR = "Terracotta 0.4.2, EasyTier v2.5.0-terracotta.2";

// The network process a room runs: a separate program, as the tool's own is. It lives on its own
// (its signals unblocked, in the tool's session) until it is ended; a sleeper with a bounded life, so
// that one a failed test forgot cannot stay for good.
pid_t spawn_network_process() {
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    char sleep_name[] = "sleep";
    char life[] = "300";  // seconds
    char* argv[] = {sleep_name, life, nullptr};
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, "sleep", nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    return failed == 0 ? pid : 0;
}

class Rooms {
public:
    Rooms(fs::path log_dir, bool garbage, bool hung, std::chrono::milliseconds delay)
        : log_dir_(std::move(log_dir)), garbage_(garbage), hung_(hung), delay_(delay) {}

    HttpResponse answer(const HttpRequest& request) {
        if (request.path == "/state") std::this_thread::sleep_for(delay_);
        if (request.path == "/state/ide" && hung_) {
            append_request(request);
            std::this_thread::sleep_for(std::chrono::seconds(30));
            return HttpResponse::text("");
        }
        std::lock_guard lock(mutex_);
        append(log_dir_ / "requests.txt", request.target + "\n");
        auto query = query_values(request.query);
        if (request.path == "/meta") return HttpResponse::json(meta());
        if (request.path == "/state") {
            if (garbage_) return HttpResponse::text("<html>not a state</html>");
            advance();
            return HttpResponse::json(state_object());
        }
        if (request.path == "/state/ide") {
            // Already idle: the tool changes nothing, neither the index nor its log.
            if (state_ != "waiting") switch_to("waiting");
            return HttpResponse::text("");
        }
        // Both answer with an empty body. Hosting outside the idle state is not refused: it does
        // nothing. Joining is refused (400) outside the idle state or for a text that is no room code.
        if (request.path == "/state/scanning") {
            if (state_ != "waiting") return HttpResponse::text("");
            player_ = query["player"];
            switch_to("host-scanning");
            return HttpResponse::text("");
        }
        if (request.path == "/state/guesting") {
            const auto code = joinable_room_code(query["room"]);
            if (state_ != "waiting" || !code) return HttpResponse::status_only(400);
            player_ = query["player"];
            room_ = *code;
            switch_to("guest-connecting");
            return HttpResponse::text("");
        }
        return HttpResponse::status_only(404);
    }

private:
    void append_request(const HttpRequest& request) {
        std::lock_guard lock(mutex_);
        append(log_dir_ / "requests.txt", request.target + "\n");
    }

    // One step forward per state request, as a real room would move on over time.
    void advance() {
        static const std::map<std::string, std::string> NEXT = {
            {"host-scanning", "host-starting"}, {"host-starting", "host-ok"},
            {"guest-connecting", "guest-starting"}, {"guest-starting", "guest-ok"}};
        auto next = NEXT.find(state_);
        if (next == NEXT.end()) return;
        if (next->second == "host-starting") room_ = ROOM_CODE;
        switch_to(next->second);
    }

    // A state change as the tool makes it: the room's network process ends with the state that ran it
    // (leaving the room, or moving to another), and starts once a room is being opened or joined. The
    // switch is logged with the room inside it; the log is where a launcher may read the code from.
    void switch_to(const std::string& next) {
        const bool runs_network = next == "host-starting" || next == "host-ok" || next.starts_with("guest-");
        if (!runs_network) end_network_process();
        if (next == "waiting" || next == "host-scanning") room_.clear();
        state_ = next;
        ++index_;
        std::string line = "[State]: Switch to AppState::" + LOGGED_NAME.at(next);
        if (names_room()) line += " { room: Room { code: \"" + room_ + "\", .. }, .. }";
        append(log_dir_ / "application.log", line + "\n");
        if (runs_network && network_pid_ == 0) {
            network_pid_ = spawn_network_process();
            append(log_dir_ / "network.txt", std::to_string(network_pid_) + "\n");
        }
    }

    void end_network_process() {
        if (network_pid_ == 0) return;
        append(log_dir_ / "application.log", "[EasyTier]: Killing EasyTier.\n");
        ::kill(network_pid_, SIGKILL);
        ::waitpid(network_pid_, nullptr, 0);
        network_pid_ = 0;
    }

    bool names_room() const {
        return state_ == "host-starting" || state_ == "host-ok" || state_ == "guest-connecting" || state_ == "guest-starting";
    }

    Json profile(const std::string& id, const std::string& name, const char* kind) const {
        return {{"machine_id", id}, {"name", name}, {"vendor", VENDOR}, {"kind", kind}};
    }

    // What the tool answers in each state: the room's code as "room" while a room is opened or joined,
    // none once joined; the players as its profiles.
    Json state_object() const {
        Json state = {{"state", state_}, {"index", index_}};
        if (names_room()) state["room"] = room_;
        if (state_ == "guest-ok") state["url"] = "127.0.0.1:35781";
        if (state_ == "host-ok") {
            state["profile_index"] = 1;
            state["profiles"] = Json::array({profile("5f0c3a9e1b2d4c6f8a7e9d0b1c2a3f4e", player_, "HOST")});
        }
        if (state_ == "guest-ok") {
            state["profile_index"] = 1;
            state["profiles"] = Json::array({profile("9a8b7c6d5e4f30211203948576a6b5c4", "Host", "HOST"),
                                             profile("5f0c3a9e1b2d4c6f8a7e9d0b1c2a3f4e", player_, "LOCAL")});
        }
        return state;
    }

    static Json meta() {
        return {{"version", "0.4.2"},
                {"compile_timestamp", "1770675482000"},  // milliseconds since the epoch, as a decimal text
                {"easytier_version", "v2.5.0-terracotta.2"},
                {"yggdrasil_port", 13448},
                {"target_tuple", "x86_64-unknown-linux-gnu"},
                {"target_arch", "x86_64"},
                {"target_vendor", "unknown"},
                {"target_os", "linux"},
                {"target_env", "gnu"}};
    }

    std::mutex mutex_;  // guards the room and the files written per request
    fs::path log_dir_;
    bool garbage_;
    bool hung_;
    std::chrono::milliseconds delay_;
    std::string state_ = "waiting";
    int index_ = 0;
    std::string room_;
    std::string player_;
    pid_t network_pid_ = 0;  // the running room's network process; never ended by the tool's own exit
};

std::string run_folder_name() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H-%M-%S", &local);
    return std::string(stamp) + "-" + std::to_string(::getpid());
}

// The tool's clean-up of its folder: anything older than a day goes but the lock, which a running
// instance may have held for longer.
void remove_old_entries(const fs::path& folder) {
    std::error_code ec;
    const auto limit = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().filename() == "terracotta.lock") continue;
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

    Rooms rooms(log_dir, mode == "garbage", mode == "hung", delay);
    FakeHttpServer server;
    server.on_prefix("GET", "/state", [&rooms](const HttpRequest& r) { return rooms.answer(r); });
    server.on("GET", "/meta", [&rooms](const HttpRequest& r) { return rooms.answer(r); });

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
