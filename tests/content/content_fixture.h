#pragma once
// A temporary home with the shared state, recorded events, the fake content services and a recording
// opener: what a content command touches, without a window or the internet.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/command_context.h"
#include "content/environment.h"
#include "content_fakes.h"
#include "core/app_state.h"
#include "platform/credentials.h"
#include "support/diagnostics_buffer.h"
#include "support/event_recorder.h"
#include "support/offline_endpoints.h"
#include "support/real_fixtures.h"
#include "support/temp_home.h"

namespace orvel::testing {

class RecordingOpener : public Opener {
public:
    std::vector<std::string> opened;
    Result<void> open(const std::string& path) override {
        opened.push_back(path);
        return {};
    }
};

// The content services' limits, short enough that a stalled fake ends a test quickly.
inline Timings content_test_timings() {
    Timings t;
    t.content.service_total = std::chrono::seconds(5);
    t.install.fallback_pause = std::chrono::milliseconds(10);
    return t;
}

class ContentFixture : public ::testing::Test {
protected:
    TempHome home;
    FakeContentServices fakes;
    EventRecorder events;
    DiagnosticsBuffer diagnostics;
    download::DownloadLog log{diagnostics};
    RecordingOpener opener;
    Timings timings = content_test_timings();
    Endpoints endpoints = [this] {
        Endpoints e = offline_endpoints();
        e.content = fakes.endpoints();
        return e;
    }();
    AppState state{home.game_dir() / "orvel_config.json", home.game_dir(), AppConfig::fresh(), memory_credential_store()};

    CommandContext context{state, events, opener, endpoints, timings};
    // No key variable, as on a machine that sets none; a test that needs a key gives one here.
    content::CurseForgeKeys curseforge_keys{state, std::nullopt};
    // The Java a modpack's Forge or NeoForge installer would run under: this machine's, below this home.
    install::InstallerJava installer_java = launch::system_java_places(home.over(app_folders::process_env()));

    // The fakes answer in the shapes of the real service answers beside the project.
    void SetUp() override { ORVEL_NEED_REAL_FIXTURE(REAL_FIXTURES / "5-service-answers"); }
    content::ContentEnvironment services() { return {state, events, endpoints, timings, log, curseforge_keys, installer_java}; }

    std::filesystem::path version_dir(const std::string& name) const { return home.game_dir() / "versions" / name; }

    // An installed version whose document names the loader's library ("vanilla": none) and, when
    // given, the game version it records.
    void install_version(const std::string& name, const std::string& loader, const std::string& game_version = "") {
        std::string library = loader == "fabric"     ? "net.fabricmc:fabric-loader:0.15.11"
                              : loader == "quilt"    ? "org.quiltmc:quilt-loader:0.26.0"
                              : loader == "forge"    ? "net.minecraftforge:forge:47.1.0"
                              : loader == "neoforge" ? "net.neoforged:neoforge:20.4.80"
                                                     : "com.mojang:brigadier:1.0.18";
        Json doc{{"id", name}, {"libraries", Json::array({Json{{"name", library}}})}};
        if (!game_version.empty()) doc["clientVersion"] = game_version;
        write_file(version_dir(name) / (name + ".json"), dump_pretty(doc));
    }

    // The names in a folder, sorted.
    static std::vector<std::string> names_in(const std::filesystem::path& folder) {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

}  // namespace orvel::testing
