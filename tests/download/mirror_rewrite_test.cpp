// The official-to-mirror rewrite and the candidate list, on the production addresses.
#include <gtest/gtest.h>

#include "download/mirror_rewrite.h"

namespace orvel::download {
namespace {

struct Case {
    const char* name;
    std::string url;
    std::vector<std::string> expected;
};

class Candidates : public ::testing::TestWithParam<Case> {};

TEST_P(Candidates, FollowTheRewriteTable) {
    const auto& e = production_endpoints().install;
    EXPECT_EQ(candidate_urls(GetParam().url, installation_mirror_bases(e), e), GetParam().expected);
}

const std::string M1 = "https://bmclapi2.bangbang93.com";
const std::string M2 = "https://bmclapi.bangbang93.com";
const std::string M3 = "https://bmclapi.bangbang93.com/maven";

INSTANTIATE_TEST_SUITE_P(
    Table, Candidates,
    ::testing::Values(
        Case{"asset_object_three_candidates", "https://resources.download.minecraft.net/ab/abcdef",
             {"https://resources.download.minecraft.net/ab/abcdef", M1 + "/assets/ab/abcdef", M2 + "/assets/ab/abcdef"}},
        Case{"library_one_rewrite", "https://libraries.minecraft.net/a/b/1/b-1.jar",
             {"https://libraries.minecraft.net/a/b/1/b-1.jar", M3 + "/a/b/1/b-1.jar"}},
        Case{"client_by_sha1", "https://piston-data.mojang.com/v1/objects/aa/client.jar",
             {"https://piston-data.mojang.com/v1/objects/aa/client.jar", M1 + "/v1/objects/aa/client.jar",
              M2 + "/v1/objects/aa/client.jar"}},
        Case{"neoforge_releases_lose_segment", "https://maven.neoforged.net/releases/net/neoforged/x.jar",
             {"https://maven.neoforged.net/releases/net/neoforged/x.jar", M1 + "/maven/net/neoforged/x.jar",
              M2 + "/maven/net/neoforged/x.jar"}},
        Case{"neoforge_snapshots_lose_segment", "https://maven.neoforged.net/snapshots/y.jar",
             {"https://maven.neoforged.net/snapshots/y.jar", M1 + "/maven/y.jar", M2 + "/maven/y.jar"}},
        Case{"neoforge_other_path_keeps_it", "https://maven.neoforged.net/api/z", {"https://maven.neoforged.net/api/z", M3 + "/api/z"}},
        Case{"fabric_maven", "https://maven.fabricmc.net/net/fabricmc/f.jar",
             {"https://maven.fabricmc.net/net/fabricmc/f.jar", M3 + "/net/fabricmc/f.jar"}},
        Case{"forge_files", "https://files.minecraftforge.net/p", {"https://files.minecraftforge.net/p", M3 + "/p"}},
        Case{"unknown_host_alone", "https://example.org/file.jar", {"https://example.org/file.jar"}}),
    [](const auto& info) { return std::string(info.param.name); });

std::string host_of(const std::string& url) {
    auto start = url.find("://") + 3;
    return url.substr(start, url.find('/', start) - start);
}

// Libraries and loader files have one mirror, a copy of the service on its other host: when the host
// the installation tries first is down, they still have somewhere to come from.
TEST(MirrorRewrite, ALibraryFallsBackOntoTheServicesOtherHost) {
    const auto& e = production_endpoints().install;
    const auto candidates = candidate_urls("https://libraries.minecraft.net/a/b/1/b-1.jar", installation_mirror_bases(e), e);
    ASSERT_EQ(candidates.size(), 2u);
    const std::vector<std::string> hosts{host_of(candidates[0]), host_of(candidates[1]), host_of(e.mirror_base_1)};
    EXPECT_EQ(hosts, (std::vector<std::string>{"libraries.minecraft.net", "bmclapi.bangbang93.com", "bmclapi2.bangbang93.com"}));
    EXPECT_EQ(host_of(e.mirror_base_3), host_of(e.mirror_base_2));
}

TEST(MirrorRewrite, ReplacesEveryOccurrenceAndKeepsTheQuery) {
    const auto& e = production_endpoints().install;
    EXPECT_EQ(rewrite_for_mirror("https://launchermeta.mojang.com/a?next=https://launchermeta.mojang.com/b", "https://m", e),
              "https://m/a?next=https://m/b");
}

}  // namespace
}  // namespace orvel::download
