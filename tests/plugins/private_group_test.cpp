// Which group write bits hand nobody else a plugin: only those of the user's own private group.
#include <unistd.h>

#include <gtest/gtest.h>

#include "plugins/private_group.h"

namespace orvel::plugins {
namespace {

struct Case {
    // Becomes the test's name suffix through the lambda below, so it must be unique among the
    // cases and hold only letters, digits and underscores.
    const char* name;
    GroupAccount group;
    bool is_private;
};

class PrivateGroup : public ::testing::TestWithParam<Case> {};

TEST_P(PrivateGroup, OnlyTheUsersOwnGroupWithNobodyElse) {
    // Every row is judged against this one account: name steve, primary group 1000.
    const UserAccount steve{"steve", 1000};
    EXPECT_EQ(is_private_group(steve, GetParam().group), GetParam().is_private);
}

// The first row passes on name, id and empty lists; most refused rows break one of these. The
// fourth list holds accounts whose primary group this is, so alex there refuses the group even
// with no listed members.
INSTANTIATE_TEST_SUITE_P(Cases, PrivateGroup, ::testing::Values(
    Case{"own_group_no_members", {"steve", 1000, {}}, true},
    Case{"own_group_listing_only_the_user", {"steve", 1000, {"steve"}}, true},
    Case{"own_group_with_another_member", {"steve", 1000, {"steve", "alex"}}, false},
    Case{"own_group_also_primary_for_another", {"steve", 1000, {}, {"steve", "alex"}}, false},
    Case{"own_group_primary_only_for_the_user", {"steve", 1000, {}, {"steve"}}, true},
    Case{"own_name_but_not_the_primary_group", {"steve", 1001, {}}, false},
    Case{"primary_group_of_another_name", {"users", 1000, {}}, false},
    Case{"shared_group_listing_the_user", {"users", 100, {"steve"}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrivateGroupOf, UnknownAccountsAreNobodysOwnGroup) {
    // Name and id match here, yet the answer is false: equality alone must not pass when the names
    // are empty.
    EXPECT_FALSE(is_private_group(UserAccount{"", 0}, GroupAccount{"", 0, {}}));
    EXPECT_FALSE(is_private_group_of(::getuid(), static_cast<gid_t>(4242)));
}

}  // namespace
}  // namespace orvel::plugins
