#pragma once
// A temporary HOME with the shared state, recorded events, the fake game and loader services and
// shortened time limits, plus the steps a loader test takes: a whole installation with a loader, or
// a loader stage run alone on a game version the test laid out itself.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "install/install_game.h"
#include "install/install_run.h"
#include "install/loader_stage.h"
#include "install/mirror_rewrite.h"
#include "main/app_state.h"
#include "platform/credentials.h"
#include "platform/endpoints.h"
#include "platform/http.h"
#include "platform/timings.h"
#include "support/event_recorder.h"
#include "support/fake_game_services.h"
#include "support/fake_loader_services.h"
#include "support/temp_home.h"

namespace orvel::testing {

inline Timings loader_test_timings() {
    Timings t;
    auto& i = t.install;
    i.metadata_total = std::chrono::seconds(10);
    i.metadata_head = std::chrono::seconds(5);
    i.metadata_body = std::chrono::seconds(5);
    i.file_head = std::chrono::seconds(5);
    i.file_idle = std::chrono::seconds(2);
    i.retry_pause = std::chrono::milliseconds(10);
    i.reporter_period = std::chrono::milliseconds(50);
    i.pass_poll = std::chrono::milliseconds(20);
    return t;
}

class LoaderFixture : public ::testing::Test {
protected:
    TempHome home;
    FakeGameServices game;
    FakeLoaderServices loaders{game};
    EventRecorder events;
    Timings timings = loader_test_timings();
    Endpoints endpoints{loaders.endpoints()};
    AppState state{home.game_dir() / "orvel_config.json", AppConfig::fresh(), memory_credential_store()};
    http::Client client{{.user_agent = http::BROWSER_USER_AGENT, .connect_limit = std::chrono::seconds(5)}};

    std::filesystem::path game_dir() const { return home.game_dir(); }

    Result<void> install(const std::string& version, const std::string& loader, const std::string& loader_version,
                         bool fabric_api = false) {
        install::InstallServices services{state, events, endpoints, timings};
        return install::install_game(services, {version, "test", loader, loader_version, fabric_api});
    }

    // `step` with the job the installation would hand the loader stage, on a version folder holding
    // `document` as its version document.
    template <class Step>
    Result<void> with_job(const std::string& loader, const std::string& version, const std::string& loader_version,
                          const std::string& document, bool fabric_api, Step step) {
        const auto version_dir = game_dir() / "versions" / version;
        home.write(version_dir.lexically_relative(home.path()) / (version + ".json"), document);
        install::InstallRun run{install::DownloadEnv{client, endpoints.install, timings.install,
                                                     install::installation_mirror_bases(endpoints.install), events,
                                                     state.cancel_flag()},
                                game_dir(), version_dir, version, version, loader};
        install::LoaderJob job{run, version, version, game_dir(), version_dir, loader_version, fabric_api};
        return step(job);
    }

    // The loader stage alone.
    Result<void> run_stage(const std::string& loader, const std::string& version, const std::string& loader_version,
                           const std::string& document, bool fabric_api = false) {
        return with_job(loader, version, loader_version, document, fabric_api,
                        [&](const install::LoaderJob& job) { return install::run_loader_stage(loader, job); });
    }

    // The installation's events from the loader stage on, as "stage|progress".
    std::vector<std::string> loader_stages(bool with_counts = false) const {
        std::vector<std::string> out;
        bool started = false;
        for (const auto& p : events.payloads("download-progress")) {
            int progress = p["progress"].get<int>();
            std::string stage = p["stage"];
            if (progress >= 95) started = true;
            if (!started) continue;
            if (!with_counts && stage.find(" (") != std::string::npos && stage.back() == ')') continue;
            out.push_back(stage + "|" + std::to_string(progress));
        }
        return out;
    }

    // Requests to one full url.
    std::size_t hits(const std::string& url) const {
        const FakeHttpServer& server = url.rfind(game.official.base_url(), 0) == 0 ? game.official : game.mirrors;
        auto path = url.substr(server.base_url().size());
        return server.requests_to(path.substr(0, path.find('?'))).size();
    }
};

// Captures what the code under test writes to standard error.
class StderrCapture {
public:
    StderrCapture() { ::testing::internal::CaptureStderr(); }
    std::string text() {
        if (!done_) {
            text_ = ::testing::internal::GetCapturedStderr();
            done_ = true;
        }
        return text_;
    }
    ~StderrCapture() { text(); }

private:
    bool done_ = false;
    std::string text_;
};

}  // namespace orvel::testing
