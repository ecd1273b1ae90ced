// The libraries stage on the real documents: which files it fetches for this system.
#include <set>

#include <gtest/gtest.h>

#include "install/install_fixture.h"
#include "install/stages/libraries.h"
#include "platform/text.h"
#include "support/real_fixtures.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;

class Libraries : public InstallFixture {
protected:
    // The real document with its library host moved onto the fake official service, where nothing
    // is served: the stage fails in the end, having asked for every file it chose.
    std::set<std::string> paths_asked_for(const std::string& version, SortedJson& document) {
        const fs::path source = REAL_FIXTURES / "1-game-versions" / (version + ".json");
        auto parsed = parse_sorted_json(replace_all(read_file(source), "https://libraries.minecraft.net",
                                                    game.origin(Origin::libraries)));
        EXPECT_TRUE(parsed);
        document = *parsed;
        game.official.clear_requests();
        const fs::path version_dir = home.game_dir() / "versions" / version;
        install::StageContext run{env(), home.game_dir(), version_dir, version, version, std::nullopt};
        EXPECT_FALSE(install::install_libraries(run, document));
        std::set<std::string> asked;
        for (const auto& r : game.official.requests()) asked.insert(game.official.base_url() + r.path);
        return asked;
    }
    static std::string artifact_url(const SortedJson& library) {
        if (!library.contains("downloads") || !library["downloads"].contains("artifact")) return "";
        return library["downloads"]["artifact"]["url"];
    }
};

TEST_F(Libraries, ALegacyDocumentFetchesTheLwjglOfThisSystemOnly) {
    ORVEL_NEED_REAL_FIXTURE(REAL_FIXTURES / "1-game-versions/1.8.9.json");
    SortedJson document;
    const auto asked = paths_asked_for("1.8.9", document);
    std::size_t this_system = 0;
    for (const auto& library : document["libraries"]) {
        const std::string name = library["name"], url = artifact_url(library);
        if (url.empty()) continue;
        if (name.find(":2.9.2-nightly") != std::string::npos) {
            EXPECT_EQ(asked.count(url), 0u) << name;  // allowed on another system only
        } else {
            EXPECT_EQ(asked.count(url), 1u) << name;
            if (name.find(":2.9.4-nightly") != std::string::npos) ++this_system;
        }
    }
    EXPECT_EQ(this_system, 3u);  // lwjgl, lwjgl_util and lwjgl-platform, once each
}

TEST_F(Libraries, AModernDocumentFetchesEverySystemIndependentLibraryAndThisSystemsNatives) {
    ORVEL_NEED_REAL_FIXTURE(REAL_FIXTURES / "1-game-versions/1.21.1.json");
    SortedJson document;
    const auto asked = paths_asked_for("1.21.1", document);
    for (const auto& library : document["libraries"]) {
        const std::string name = library["name"], url = artifact_url(library);
        const bool elsewhere = name.find(":natives-windows") != std::string::npos ||
                               name.find(":natives-macos") != std::string::npos || name.find("java-objc-bridge") != std::string::npos;
        EXPECT_EQ(asked.count(url), elsewhere ? 0u : 1u) << name;
    }
}

}  // namespace
}  // namespace orvel::testing
