#pragma once
// A temporary home with the shared state, recorded events, the fake game and loader services and
// shortened time limits, plus the steps a loader test takes: a whole installation with a loader, or
// a loader stage run alone on a game version the test laid out itself.
#include <string>
#include <vector>

#include "install/install_fixture.h"
#include "install/loaders/loader_stage.h"
#include "install/game_installation.h"
#include "install/stages/stage_context.h"
#include "support/fake_loader_services.h"

namespace orvel::testing {

// The installation's shortened limits, with a little more room for a stalled library (the installer
// pre-fetch runs one library after another).
inline Timings loader_test_timings() {
    Timings t = short_timings();
    auto& i = t.install;
    i.file_idle = std::chrono::seconds(2);
    i.retry_pause = std::chrono::milliseconds(10);
    i.fallback_pause = std::chrono::milliseconds(10);
    return t;
}

class LoaderFixture : public InstallFixture {
protected:
    FakeLoaderServices loaders{game};

    LoaderFixture() {
        timings = loader_test_timings();
        endpoints = Endpoints{loaders.endpoints(), {}, {}};
    }

    std::filesystem::path game_dir() const { return home.game_dir(); }

    Result<void> install(const std::string& version, Loader loader, const std::string& loader_version,
                         bool fabric_api = false) {
        install::InstallServices services{state, events, endpoints, timings, log, java};
        return install::install_game(services, {version, "test", loader, loader_version, fabric_api});
    }

    // `step` with the job the installation would hand the loader stage, on a version folder holding
    // `document` as its version document.
    template <class Step>
    Result<void> with_job(Loader loader, const std::string& version, const std::string& loader_version,
                          const std::string& document, bool fabric_api, Step step) {
        const auto version_dir = game_dir() / "versions" / version;
        home.write(version_dir.lexically_relative(home.path()) / (version + ".json"), document);
        install::StageContext run{env(), game_dir(), version_dir, version, version, loader};
        install::LoaderJob job{run, java, version, version, game_dir(), version_dir, loader_version, fabric_api};
        return step(job);
    }

    // The loader stage alone.
    Result<void> run_stage(Loader loader, const std::string& version, const std::string& loader_version,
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

}  // namespace orvel::testing
