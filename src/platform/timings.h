#pragma once
// Every time limit in one record; production values are built in, tests shorten them.
#include <chrono>
#include <cstdint>

namespace orvel {

using namespace std::chrono_literals;

struct CoreTimings {
    std::chrono::milliseconds opener_limit = 10s;
};

struct InstallTimings {
    std::chrono::milliseconds catalogue_total = 15s;   // the version list, per source
    std::chrono::milliseconds connect = 10s;           // the installation's shared client
    std::chrono::milliseconds metadata_total = 30s;    // whole metadata request (manifest, documents, index)
    std::chrono::milliseconds metadata_head = 15s;     // sending until the response head
    std::chrono::milliseconds metadata_body = 10s;     // reading a metadata body
    std::chrono::milliseconds file_head = 25s;         // a file download, until the response head
    std::chrono::milliseconds file_idle = 45s;         // a file download, no body data for this long
    std::chrono::milliseconds retry_pause = 200ms;     // before a second try
    std::chrono::milliseconds reporter_period = 500ms; // progress reporters of the parallel passes
    std::chrono::milliseconds pass_poll = 100ms;       // a pass's wait for its tasks
    std::chrono::milliseconds chunk_connect = 15s;     // the generic chunked downloader
    std::chrono::milliseconds chunk_idle = 45s;        // a stalled chunk or stream of it
    std::chrono::milliseconds installer_limit = 15min; // a Forge or NeoForge installer run, at the most
    std::chrono::milliseconds installer_tick = 5s;     // how often the page hears the installer still runs
    std::chrono::milliseconds fallback_pause = 800ms;  // between the addresses of a single-file fallback
    // A file transfer slower than this (bytes a second) over a whole no-data limit counts as stalled:
    // a byte now and then must not keep an installation waiting for ever.
    std::uint64_t stall_floor = 1024;
};

struct LaunchTimings {
    std::chrono::milliseconds window_limit = 90s;  // "game started" without a window seen, at the latest
    std::chrono::milliseconds window_poll = 200ms; // how often the game's windows are looked for
};

struct AccountsTimings {
    std::chrono::milliseconds request_limit = 15s;  // each account-service request, sending to the end of its body
};

struct MediaTimings {
    std::chrono::milliseconds idle_limit = 60s;   // a media connection with no request for this long is closed
    std::chrono::milliseconds write_limit = 120s; // a response write that makes no progress for this long ends it
};

struct ContentTimings {
    std::chrono::milliseconds service_total = 20s;  // one whole Modrinth or CurseForge request
};

struct AssistantTimings {
    std::chrono::milliseconds chat_total = 300s;   // each request of a chat call (its whole exchange)
    std::chrono::milliseconds chunk_wait = 60s;    // a streamed answer that sends nothing for this long fails
    std::chrono::milliseconds wiki_total = 10s;    // each request of the wiki reference lookup
    std::chrono::milliseconds models_total = 20s;  // the model list request
};

struct RoomsTimings {
    std::chrono::milliseconds archive_download = 240s; // the room tool's archive, per mirror
    std::chrono::milliseconds reuse_probe = 2s;        // asking a daemon found through its lock file for its state
    std::chrono::milliseconds reuse_reset = 3s;        // sending that daemon back to idle
    std::chrono::milliseconds port_wait = 30s;         // a new daemon reports its port, at the latest
    int ready_attempts = 50;                           // then answers its state, in at most this many questions
    std::chrono::milliseconds ready_probe = 2s;        // one such question
    std::chrono::milliseconds start_poll = 100ms;      // between looks at a starting daemon
    std::chrono::milliseconds stop_grace = 3s;         // a daemon asked to stop may take this long before it is killed
    std::chrono::milliseconds api_total = 15s;         // one request to the daemon's local interface
    std::chrono::milliseconds node_list_total = 10s;   // the public relay-node list
    std::chrono::milliseconds address_service = 15s;   // a relay node's address service
    std::chrono::milliseconds node_connect = 8s;       // resolving and connecting to one relay node
};

struct UpdateTimings {
    std::chrono::milliseconds check_total = 10s;   // the update check's whole request
    std::chrono::milliseconds check_process_start = 10s;  // beyond that, for the child making it to start and end
    std::chrono::milliseconds quit_delay = 300ms;  // from starting the helper to ending the launcher
    std::chrono::milliseconds helper_poll = 200ms; // how often the helper looks whether the launcher is gone
    std::chrono::milliseconds helper_wait = 15s;   // after this the helper goes on even if it is not
};

// Every section has its default here, so a record built from some sections leaves the rest at their
// production values without a missing-initializer warning.
struct Timings {
    CoreTimings core = {};
    InstallTimings install = {};
    LaunchTimings launch = {};
    AccountsTimings accounts = {};
    MediaTimings media = {};
    ContentTimings content = {};
    AssistantTimings assistant = {};
    RoomsTimings rooms = {};
    UpdateTimings update = {};
};

const Timings& production_timings();

}  // namespace orvel
