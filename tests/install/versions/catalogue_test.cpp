// The official version list: categories, filtering, and the two sources.
#include <gtest/gtest.h>

#include "install/install_fixture.h"
#include "install/versions/catalogue.h"

namespace orvel::testing {
namespace {

using install::parse_versions;

// Each row is one list entry and the category expected for it. The type is held as Json, not text,
// so that a row can also carry a value of the wrong kind, as type_not_text does with the number 5.
struct CategoryCase {
    const char* name;
    Json type;  // null: no type member
    std::string id;
    std::string category;
};

class Categories : public ::testing::TestWithParam<CategoryCase> {};

// The entry goes through the whole parser as a manifest of one, so the size check also shows that
// a missing or odd type does not get the entry dropped.
TEST_P(Categories, FollowTypeThenId) {
    Json entry = {{"id", GetParam().id}};
    if (!GetParam().type.is_null()) entry["type"] = GetParam().type;
    auto items = parse_versions(Json{{"versions", Json::array({entry})}});
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ((*items)[0].category, GetParam().category);
}

// A known type decides before the id is looked at: 20w14∞ stays a release under "release" and
// becomes april_fool only under "snapshot", and c0.30 is ancient through old_beta, while the
// untyped c0.0.11a is unknown. Without a usable type the id decides, as for b1.7.3. Case counts,
// so "April" is no match.
INSTANTIATE_TEST_SUITE_P(
    Table, Categories,
    ::testing::Values(CategoryCase{"release", "release", "1.20.1", "release"},
                      CategoryCase{"release_never_april", "release", "20w14\u221e", "release"},
                      CategoryCase{"snapshot_infinity", "snapshot", "20w14\u221e", "april_fool"},
                      CategoryCase{"snapshot_plain", "snapshot", "23w31a", "snapshot"},
                      CategoryCase{"snapshot_fool_substring", "snapshot", "x-fool-y", "april_fool"},
                      CategoryCase{"old_beta_any_id", "old_beta", "c0.30", "ancient"},
                      CategoryCase{"old_alpha", "old_alpha", "rd-132211", "ancient"},
                      CategoryCase{"untyped_beta_letter", nullptr, "b1.7.3", "ancient"},
                      CategoryCase{"untyped_indev", "weird", "indev-2010", "ancient"},
                      CategoryCase{"untyped_c", nullptr, "c0.0.11a", "unknown"},
                      CategoryCase{"capital_april_is_not", nullptr, "April", "unknown"},
                      CategoryCase{"untyped_fixed_fool", nullptr, "3D Shareware v1.34", "april_fool"},
                      CategoryCase{"type_not_text", 5, "r1", "unknown"}),
    [](const auto& info) { return std::string(info.param.name); });

// Six entries go in and two come out. An id that is not text, or an entry that is no object, costs
// only that entry and not the list.
TEST(ParseVersions, KeepsOrderDropsUnfitEntries) {
    Json manifest = {{"versions",
                      Json::array({{{"id", "1.20.1"}, {"type", "release"}, {"releaseTime", "2023-06-12T13:25:51+00:00"}},
                                   {{"id", "1.19_deep_dark_experimental_snapshot-1"}, {"type", "snapshot"}},
                                   {{"id", "1.20-pending"}, {"type", "release"}},
                                   {{"id", 42}},
                                   "not an object",
                                   {{"id", "23w31a"}, {"type", "snapshot"}}})}};
    auto items = parse_versions(manifest);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2u);
    // The text is compared whole, so the order of the members (id, releaseTime, category) is part
    // of what is checked, as is the absence of the type.
    EXPECT_EQ(install::to_json((*items)[0]).dump(),
              R"({"id":"1.20.1","releaseTime":"2023-06-12T13:25:51+00:00","category":"release"})");
    // An entry without a release time is kept with an empty one.
    EXPECT_EQ((*items)[1].release_time, "");
    EXPECT_EQ(parse_versions(Json::object()).error().message, "无效的响应格式");
}

class OfficialVersions : public InstallFixture {
protected:
    std::string path = "/mc/game/version_manifest_v2.json";
    Json manifest = {{"versions", Json::array({{{"id", "1.20.1"}, {"type", "release"}}})}};
};

// A body that is not JSON counts as a failed source although the request itself succeeded, and the
// mirror is not asked a second time before the official host is tried.
TEST_F(OfficialVersions, MirrorFirstThenOfficial) {
    game.mirrors.serve("/m1" + path, "not json");
    game.official.serve_json("/manifest" + path, manifest);
    auto items = install::official_versions(endpoints.install, timings.install);
    ASSERT_TRUE(items);
    EXPECT_EQ((*items)[0].id, "1.20.1");
    EXPECT_EQ(game.mirrors.requests_to("/m1" + path).size(), 1u);
}

// Valid JSON ends the search even when it holds no versions: the official host would serve a good
// list here, but it gets no request.
TEST_F(OfficialVersions, AnAnswerWithoutVersionsDecides) {
    game.mirrors.serve_json("/m1" + path, Json::object());
    game.official.serve_json("/manifest" + path, manifest);
    EXPECT_EQ(install::official_versions(endpoints.install, timings.install).error().message, "无效的响应格式");
    EXPECT_EQ(game.official.request_count(), 0u);
}

// The message joins one part per source, in the order they were asked.
TEST_F(OfficialVersions, BothFailingNamesBoth) {
    game.mirrors.serve("/m1" + path, "").fail_with(503);
    game.official.serve("/manifest" + path, "").fail_with(503);
    auto result = install::official_versions(endpoints.install, timings.install);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "获取版本列表失败：" + game.mirror_base(1) + path + "：HTTP 503 Service Unavailable；" +
                                          game.origin(Origin::manifest) + path + "：HTTP 503 Service Unavailable");
}

// Here the failure comes from connecting and not from an HTTP status; it too must lead on to the
// official host.
TEST_F(OfficialVersions, ARefusedMirrorFallsThrough) {
    game.official.serve_json("/manifest" + path, manifest);
    endpoints.install.mirror_base_1 = "http://127.0.0.1:1";  // nothing listens there
    EXPECT_TRUE(install::official_versions(endpoints.install, timings.install));
}

}  // namespace
}  // namespace orvel::testing
