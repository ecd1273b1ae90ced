// The catalogue and the loader test on documents the game's and loaders' services really serve.
#include <filesystem>

#include <gtest/gtest.h>

#include "install/versions/catalogue.h"
#include "install/versions/local_versions.h"
#include "platform/json.h"
#include "support/real_fixtures.h"
#include "support/temp_home.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;
const fs::path REAL = REAL_FIXTURES;

// The check is an EXPECT because ASSERT cannot be used in a function that returns a value. A
// document that does not parse gives a null Json, so the caller goes on to fail its own checks
// instead of reading an empty result.
Json real(const std::string& relative) {
    auto doc = parse_json(read_file(REAL / relative));
    EXPECT_TRUE(doc) << relative;
    return doc ? *doc : Json();
}

// The four counts add up to the whole list (92 + 61 + 5 + 651 = 809), so no entry is left over for
// the category "unknown".
TEST(RealDocuments, TheServedManifestListsEveryVersionWithItsCategory) {
    ORVEL_NEED_REAL_FIXTURE(REAL / "1-game-versions/version_manifest_v2.json");
    auto items = install::parse_versions(real("1-game-versions/version_manifest_v2.json"));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 809u);
    EXPECT_EQ((*items)[0].id, "25w15a");
    std::map<std::string, int> counts;
    for (const auto& item : *items) {
        ++counts[item.category];
        EXPECT_FALSE(item.release_time.empty()) << item.id;
    }
    EXPECT_EQ(counts["release"], 92);
    EXPECT_EQ(counts["ancient"], 61);
    EXPECT_EQ(counts["april_fool"], 5);
    EXPECT_EQ(counts["snapshot"], 651);
}

// Forge is tried with documents for two distant game versions, 1.17.1 and 1.7.10, whose file names
// also differ in form. The NeoForge document is an install profile and not a version document;
// detection goes by marks in the text, so it works on both.
TEST(RealDocuments, LoadersAreToldApartByTheirDocuments) {
    ORVEL_NEED_REAL_FIXTURE(REAL / "2-loader-versions");
    using install::detect_loader_from_json;
    EXPECT_EQ(detect_loader_from_json(real("1-game-versions/1.21.1.json")), "vanilla");
    EXPECT_EQ(detect_loader_from_json(real("1-game-versions/1.8.9.json")), "vanilla");
    EXPECT_EQ(detect_loader_from_json(real("2-loader-versions/fabric-loader-0.16.9-1.21.1/fabric-loader-0.16.9-1.21.1.json")),
              "fabric");
    EXPECT_EQ(detect_loader_from_json(real("2-loader-versions/forge-1.17.1-37.0.97/1.17.1-forge-37.0.97.json")), "forge");
    EXPECT_EQ(detect_loader_from_json(
                  real("2-loader-versions/forge-1.7.10-10.13.4.1614/1.7.10-Forge10.13.4.1614-1.7.10.json")),
              "forge");
    EXPECT_EQ(detect_loader_from_json(real("2-loader-versions/neoforge-21.11.42/install_profile.json")), "neoforge");
}

}  // namespace
}  // namespace orvel::testing
