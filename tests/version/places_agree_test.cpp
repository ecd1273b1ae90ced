// The installation and the launch read a library's place the same way: for every library of the
// real documents (the game's, and the loaders' standing on it), the file the installation fetches is
// the file the launch puts on the class path, so a launch never asks for a file that was fetched
// elsewhere, nor its repair for one the installation never wrote.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "download/download_fixture.h"
#include "install/stages/libraries.h"
#include "launch/launch_version.h"
#include "platform/fs.h"
#include "support/real_fixtures.h"
#include "version/paths.h"
#include "version/rules.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;

struct RealVersion {
    const char* name;             // the folder it is installed into
    fs::path document;            // the real document
    std::vector<fs::path> parents;  // the real documents it stands on, nearest first
};

class PlacesAgree : public DownloadFixture {
protected:
    fs::path game_dir() { return home.game_dir(); }

    void install_document(const std::string& name, const std::string& text) {
        write_file(version::document_path(game_dir(), name), text);
    }

    // Installs `version` (its own document and its parents under their ids) and answers the
    // libraries the installation fetches for the documents read as one, and those the launch puts on
    // the class path.
    void compare(const RealVersion& real) {
        ORVEL_NEED_REAL_FIXTURE(real.document);
        std::string text = read_file(real.document);
        install_document(real.name, text);
        for (const fs::path& parent : real.parents) {
            ORVEL_NEED_REAL_FIXTURE(parent);
            const std::string parent_text = read_file(parent);
            auto parsed = parse_json(parent_text);
            ASSERT_TRUE(parsed);
            install_document(text_or_empty(*parsed, "id"), parent_text);
        }
        // A loader document whose game version has no real document here stands on a bare one.
        auto own = parse_json(text);
        ASSERT_TRUE(own);
        if (const std::string* parent = text_member(*own, "inheritsFrom"); parent && real.parents.empty())
            install_document(*parent, Json{{"id", *parent}}.dump());

        DiagnosticsBuffer said;
        auto launched = launch::load_launch_version(game_dir(), real.name, said);
        ASSERT_TRUE(launched) << real.name << ": " << launched.error().message;
        const std::set<std::string> class_path(launched->library_paths.begin(), launched->library_paths.end());

        const install::StageContext run{env(), game_dir(), version::version_folder(game_dir(), real.name), real.name,
                                        real.name, std::nullopt};
        std::set<std::string> fetched;
        const SortedJson merged = SortedJson::parse(dump_compact(launched->merged));
        for (const SortedJson& entry : merged.at("libraries")) {
            // Natives of a `natives` map are archives for the natives stage, no class path jar.
            if (entry.contains("natives")) continue;
            if (auto job = install::library_download(run, entry)) fetched.insert(job->destination.string());
        }
        EXPECT_FALSE(class_path.empty()) << real.name;
        for (const std::string& file : class_path)
            EXPECT_TRUE(fetched.count(file)) << real.name << ": the launch looks for " << file << ", never fetched";
        for (const std::string& file : fetched)
            EXPECT_TRUE(class_path.count(file)) << real.name << ": the installation fetches " << file
                                                << ", which the launch does not put on the class path";
    }
};

const fs::path GAME = REAL_FIXTURES / "1-game-versions";
const fs::path LOADERS = REAL_FIXTURES / "2-loader-versions";

TEST_F(PlacesAgree, TheGamesOwnDocuments) {
    compare({"1.21.1", GAME / "1.21.1.json", {}});
    compare({"1.8.9", GAME / "1.8.9.json", {}});
}

TEST_F(PlacesAgree, LoaderDocumentsStandingOnTheGames) {
    compare({"fabric-loader-0.16.9-1.21.1", LOADERS / "fabric-loader-0.16.9-1.21.1/fabric-loader-0.16.9-1.21.1.json",
             {GAME / "1.21.1.json"}});
    compare({"1.17.1-forge-37.0.97", LOADERS / "forge-1.17.1-37.0.97/1.17.1-forge-37.0.97.json", {}});
    compare({"1.7.10-Forge10.13.4.1614-1.7.10", LOADERS / "forge-1.7.10-10.13.4.1614/1.7.10-Forge10.13.4.1614-1.7.10.json", {}});
}

}  // namespace
}  // namespace orvel::testing
