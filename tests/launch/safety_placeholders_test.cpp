// Placeholder values are inserted as they are: a name that itself holds a placeholder must not pull
// another value (above all the access token) into the game's command line.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launch/launch_arguments.h"
#include "launch/launch_version.h"
#include "launch_fixture.h"

namespace orvel::launch {
namespace {

using Strings = std::vector<std::string>;

struct SubstituteCase {
    const char* name;
    std::string text;
    Placeholders values;
    std::string expected;
};

void PrintTo(const SubstituteCase& c, std::ostream* out) { *out << c.name; }

class Substitute : public ::testing::TestWithParam<SubstituteCase> {};

TEST_P(Substitute, InsertsEachValueOnce) {
    EXPECT_EQ(substitute(GetParam().text, GetParam().values), GetParam().expected);
}

const Placeholders TOKEN_LAST = {{"${version_name}", "pack-${auth_access_token}"},
                                 {"${auth_access_token}", "SECRET-TOKEN"}};

INSTANTIATE_TEST_SUITE_P(
    Cases, Substitute,
    ::testing::Values(
        SubstituteCase{"plain_replacements", "${a}-${b}/${a}", {{"${a}", "1"}, {"${b}", "2"}}, "1-2/1"},
        SubstituteCase{"value_holding_a_later_placeholder", "--version=${version_name}", TOKEN_LAST,
                       "--version=pack-${auth_access_token}"},
        SubstituteCase{"value_and_text_forming_a_placeholder", "${a}access_token}",
                       {{"${a}", "${auth_"}, {"${auth_access_token}", "SECRET-TOKEN"}}, "${auth_access_token}"},
        SubstituteCase{"unknown_placeholder_kept", "${user_properties} ${auth_access_token}", TOKEN_LAST,
                       "${user_properties} SECRET-TOKEN"},
        SubstituteCase{"unclosed_and_bare_dollar", "$ ${ ${auth_access_token", TOKEN_LAST, "$ ${ ${auth_access_token"},
        SubstituteCase{"longer_name_sharing_a_start", "${asset_index_name}|${asset_index}",
                       {{"${asset_index}", "17"}, {"${asset_index_name}", "17n"}}, "17n|17"}),
    [](const auto& info) { return std::string(info.param.name); });

class PlaceholderNames : public testing::LaunchFixture {};

// A version folder and document id, and a player name, that hold the token's placeholder: the token
// is passed after --accessToken and nowhere else.
TEST_F(PlaceholderNames, TokenAppearsOnlyAsTheAccessToken) {
    const std::string name = "pack-${auth_access_token}";
    write_version(name, Json{{"id", name},
                             {"mainClass", "net.minecraft.client.main.Main"},
                             {"arguments",
                              {{"game",
                                {"--username", "${auth_player_name}", "--version", "${version_name}", "--gameDir",
                                 "${game_directory}", "--accessToken", "${auth_access_token}"}}}}});
    testing::DiagnosticsBuffer log;
    auto info = load_launch_version(game_dir(), name, log);
    ASSERT_TRUE(info) << info.error().message;

    AppConfig config = AppConfig::fresh();
    config.ms_access_token = "SECRET-TOKEN";
    config.ms_uuid = "0123456789abcdef0123456789abcdef";
    auto args = build_game_arguments(*info, make_identity("${auth_access_token}", config), game_dir(), log);

    EXPECT_EQ(args, (Strings{"--username", "${auth_access_token}", "--version", name, "--gameDir",
                             version_dir(name).string(), "--accessToken", "SECRET-TOKEN"}));
}

}  // namespace
}  // namespace orvel::launch
