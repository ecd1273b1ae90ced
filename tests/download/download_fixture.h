#pragma once
// A temporary home with the shared state, an event recorder, the fake game services and shortened
// time limits: what a download, and an installation made of downloads, touches, without a window or
// the internet.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "download/mirror_download.h"
#include "download/mirror_rewrite.h"
#include "core/app_state.h"
#include "platform/credentials.h"
#include "platform/endpoints.h"
#include "platform/http.h"
#include "platform/timings.h"
#include "support/diagnostics_buffer.h"
#include "support/event_recorder.h"
#include "support/fake_game_services.h"
#include "support/temp_home.h"

namespace orvel::testing {

inline Timings short_timings() {
    Timings t;
    auto& i = t.install;
    i.catalogue_total = std::chrono::seconds(10);
    i.metadata_total = std::chrono::seconds(10);
    i.metadata_head = std::chrono::seconds(5);
    i.metadata_body = std::chrono::seconds(5);
    i.file_head = std::chrono::seconds(5);
    i.file_idle = std::chrono::milliseconds(800);
    i.retry_pause = std::chrono::milliseconds(20);
    i.reporter_period = std::chrono::milliseconds(50);
    i.pass_poll = std::chrono::milliseconds(20);
    i.chunk_idle = std::chrono::milliseconds(800);
    return t;
}

// What every request of an installation and every file download presents: a desktop browser.
inline const std::string DESKTOP_BROWSER_AGENT =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
    "Safari/537.36";

class DownloadFixture : public ::testing::Test {
protected:
    TempHome home;
    FakeGameServices game;
    EventRecorder events;
    DiagnosticsBuffer diagnostics;
    download::DownloadLog log{diagnostics};
    Timings timings = short_timings();
    Endpoints endpoints{game.endpoints(), {}, {}};
    AppState state{home.game_dir() / "orvel_config.json", home.game_dir(), AppConfig::fresh(), memory_credential_store()};
    http::Client client{{.user_agent = http::BROWSER_USER_AGENT, .connect_limit = std::chrono::seconds(5)}};

    download::DownloadEnv env() {
        return download::DownloadEnv{client, endpoints.install, timings.install,
                                    download::installation_mirror_bases(endpoints.install), events, log,
                                    state.cancel_flag()};
    }

    // Requests the fakes have seen, as full urls in arrival order.
    std::vector<std::string> urls_seen() const {
        std::vector<std::string> out;
        for (const auto& r : game.official.requests()) out.push_back(game.official.base_url() + r.target);
        for (const auto& r : game.mirrors.requests()) out.push_back(game.mirrors.base_url() + r.target);
        return out;
    }
};

}  // namespace orvel::testing
