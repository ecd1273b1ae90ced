/*
 * Runs the settings and opener commands by name, as the page would, and checks each reply against
 * what it changed. A settings test usually takes the record from get_config, edits it and hands it
 * to save_config, then compares the record in memory, the settings file and the credential store.
 * These have to agree, with secrets in the store and not in the file. The opener tests use a fake
 * opener that records what it was given, and can be told to fail or hang.
 */
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "core_fixture.h"
#include "platform/digest.h"

namespace orvel {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

class SettingsCommands : public testing::CoreFixture {
protected:
    // Writes the sign-in straight into the state, because save_config ignores the sign-in fields a
    // page sends.
    void sign_in() {
        ASSERT_TRUE(state->update_config([](AppConfig& c) {
            c.ms_refresh_token = "refresh-secret";
            c.ms_access_token = "access-secret";
            c.ms_uuid = "uuid-1";
            c.ms_username = "Notch";
        }));
    }
};

// The page's one notice of an earlier build's folder that start-up could not move.
TEST_F(SettingsCommands, TheUnmovedFolderIsToldAsStartUpFoundIt) {
    // With nothing recorded in the context the reply is null, not an error.
    EXPECT_EQ(call("get_unmoved_folder"), Json(nullptr));
    context->unmoved_folder = UnmovedFolder{"/home/u/Library/Application Support/Orvel", "/home/u/.local/share/com.quendry.orvel",
                                            "Invalid cross-device link"};
    EXPECT_EQ(call("get_unmoved_folder"), Json({{"path", "/home/u/Library/Application Support/Orvel"},
                                                {"target", "/home/u/.local/share/com.quendry.orvel"},
                                                {"cause", "Invalid cross-device link"}}));
}

TEST_F(SettingsCommands, GetConfigShowsTheSignInButNeverItsTokens) {
    sign_in();
    // An argument the command does not know is ignored and does not fail the call.
    auto reply = call("get_config", {{"ignored", 1}});
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ((*reply)["ms_uuid"], "uuid-1");
    EXPECT_EQ((*reply)["ms_username"], "Notch");
    EXPECT_FALSE(reply->contains("ms_refresh_token"));
    EXPECT_FALSE(reply->contains("ms_access_token"));
    // Comparing the whole reply catches a field added or lost outside the ones named above.
    EXPECT_EQ(*reply, config_to_page_json(state->config()));
}

TEST_F(SettingsCommands, SaveConfigReplacesTheRecordButKeepsTheStoredSignIn) {
    sign_in();
    Json page = *call("get_config");
    page["username"] = "Alex";
    // The page is no authority on the sign-in. These three values are dropped without an error and
    // the stored ones stay, as checked below.
    page["ms_uuid"] = "forged";
    page["ms_username"] = "Forged";
    page["ms_access_token"] = "forged-token";
    // Unlike the sign-in, this secret may be changed from the page. It goes to the credential
    // store.
    page["ai_api_key"] = "ai-typed";
    page["unknown_later_key"] = true;
    page.erase("auto_update");
    ASSERT_EQ(call("save_config", {{"config", page}}), Json(nullptr));

    AppConfig now = state->config();
    EXPECT_EQ(now.username, "Alex");
    EXPECT_EQ(now.ms_uuid, std::optional<std::string>("uuid-1"));
    EXPECT_EQ(now.ms_username, std::optional<std::string>("Notch"));
    EXPECT_EQ(now.ms_access_token, std::optional<std::string>("access-secret"));
    EXPECT_TRUE(now.auto_update);  // a missing key takes its default
    auto text = read_file(config_file());
    // The file has to be exactly the rendering of the record in memory, so an unknown key cannot
    // slip through.
    EXPECT_EQ(text, render_config_file(now));
    EXPECT_EQ(text.find("unknown_later_key"), std::string::npos);
    EXPECT_EQ(store->items().at("ai_api_key"), "ai-typed");
    EXPECT_EQ(store->items().at("ms_access_token"), "access-secret");
}

// The CurseForge key is typed into the settings page's field: stored in the credential store, never
// in the settings file nor in get_config (which says only whether one is stored), kept by a record
// that does not carry it, cleared by a blank one, and read where the key lookup reads it.
TEST_F(SettingsCommands, TheCurseForgeKeyIsSetAndClearedFromTheSettingsRecord) {
    Json page = *call("get_config");
    EXPECT_EQ(page["curseforge_api_key_stored"], false);
    // Spaces and tabs around a typed key are trimmed before it is stored, so "  cf-typed \t" is
    // kept as "cf-typed".
    page["curseforge_api_key"] = "  cf-typed \t";
    ASSERT_EQ(call("save_config", {{"config", page}}), Json(nullptr));
    EXPECT_EQ(store->items().at("curseforge_api_key"), "cf-typed");
    EXPECT_EQ(state->config().curseforge_api_key, std::optional<std::string>("cf-typed")) << "where the key lookup reads it";
    EXPECT_EQ(read_file(config_file()).find("cf-typed"), std::string::npos);

    page = *call("get_config");
    EXPECT_FALSE(page.contains("curseforge_api_key"));
    // Searching the whole reply as text would find the key under another field name too.
    EXPECT_EQ(page.dump().find("cf-typed"), std::string::npos);
    EXPECT_EQ(page["curseforge_api_key_stored"], true);
    // The whole record saved back as read (no key in it) keeps the stored key.
    page["username"] = "Alex";
    ASSERT_EQ(call("save_config", {{"config", page}}), Json(nullptr));
    EXPECT_EQ(store->items().at("curseforge_api_key"), "cf-typed");

    // A blank value clears the key, while an absent one keeps it. Code that edits the page record
    // must not treat the two alike.
    page["curseforge_api_key"] = "   ";
    ASSERT_EQ(call("save_config", {{"config", page}}), Json(nullptr));
    // Counted, because at() would throw once the entry is gone.
    EXPECT_EQ(store->items().count("curseforge_api_key"), 0u);
    EXPECT_EQ((*call("get_config"))["curseforge_api_key_stored"], false);
    EXPECT_EQ(state->config().username, "Alex");
}

// Both keys go into request headers as they stand: one holding a line break or another control
// character is refused where it enters, naming the setting, and nothing of that save is kept. A key
// the store already holds does not block other saves; its requests refuse it instead.
TEST_F(SettingsCommands, AKeyThatWouldBreakItsHeaderIsRefusedNamingItsSetting) {
    // Saves once so that there is a settings file to compare with after the refusals.
    ASSERT_TRUE(call("save_config", {{"config", *call("get_config")}}));
    const std::string before = read_file(config_file());
    // Covers a CRLF pair, a lone LF, a lone CR and other control characters, as each has to be
    // refused by itself.
    for (std::string key : {"sk-1\r\nX-Injected: 1", "sk\n1", "sk\r1", "sk\x01\x02"}) {
        for (const char* setting : {"ai_api_key", "curseforge_api_key"}) {
            // Read afresh each time, so a key refused in one round is not carried into the next
            // under the other setting.
            Json page = *call("get_config");
            // Changed along with the bad key, to show that the valid part of a refused save is
            // dropped as well.
            page["username"] = "Changed";
            page[setting] = key;
            auto reply = call("save_config", {{"config", page}});
            ASSERT_FALSE(reply) << setting;
            EXPECT_EQ(reply.error().message, fmt::format("保存设置失败: {} 含有换行符或控制字符", setting));
        }
    }
    EXPECT_EQ(state->config().username, "Player");
    EXPECT_TRUE(store->items().empty());
    EXPECT_EQ(read_file(config_file()), before);

    // update_config does not make the check that save_config makes on a typed key, so this puts a
    // key with a line break into the state.
    ASSERT_TRUE(state->update_config([](AppConfig& c) { c.ai_api_key = "stored\nearlier"; }));
    Json page = *call("get_config");
    page["username"] = "Alex";
    EXPECT_TRUE(call("save_config", {{"config", page}}));
}

TEST_F(SettingsCommands, SaveConfigWithoutARequiredKeyChangesNothing) {
    ASSERT_TRUE(call("save_config", {{"config", *call("get_config")}}));
    auto before_text = read_file(config_file());
    Json page = *call("get_config");
    page["username"] = "Changed";
    // This field has no default, unlike auto_update, so leaving it out refuses the whole record.
    // The error names both the argument and the missing field.
    page.erase("max_memory");
    auto reply = call("save_config", {{"config", page}});
    ASSERT_FALSE(reply);
    EXPECT_NE(reply.error().message.find("`config`"), std::string::npos);
    EXPECT_NE(reply.error().message.find("max_memory"), std::string::npos);
    EXPECT_EQ(state->config().username, "Player");
    EXPECT_EQ(read_file(config_file()), before_text);
}

TEST_F(SettingsCommands, SaveConfigRecreatesARemovedGameFolder) {
    // save_config makes the folder again before writing. mark_changelog_seen does not, as the next
    // test shows.
    fs::remove_all(home.game_dir());
    ASSERT_TRUE(call("save_config", {{"config", *call("get_config")}}));
    EXPECT_EQ(read_file(config_file()), render_config_file(state->config()));
}

TEST_F(SettingsCommands, MarkChangelogSeenFailsWithoutTheFolderButKeepsTheValue) {
    fs::remove_all(home.game_dir());
    auto reply = call("mark_changelog_seen", {{"version", "1.0.0"}});
    ASSERT_FALSE(reply);
    EXPECT_FALSE(fs::exists(home.game_dir()));
    // The record changes before the file is written and is not rolled back when the write fails.
    // The next successful save therefore carries the value to disk.
    EXPECT_EQ((*call("get_config"))["last_seen_version"], "1.0.0");
    ASSERT_TRUE(call("save_config", {{"config", *call("get_config")}}));
    EXPECT_NE(read_file(config_file()).find("\"last_seen_version\": \"1.0.0\""), std::string::npos);
    // An empty version is a value like others and replaces the earlier one.
    ASSERT_TRUE(call("mark_changelog_seen", {{"version", ""}}));
    EXPECT_EQ(state->config().last_seen_version, "");
}

TEST_F(SettingsCommands, AFileSecretMovesToTheStoreAtTheFirstWrite) {
    home.write(".local/share/com.quendry.orvel/.minecraft/orvel_config.json",
               R"({"username": "S", "max_memory": 1, "use_rosetta": false, "ai_api_key": "from-file",
                   "ms_refresh_token": "refresh-file"})");
    // Has to come after the file is written, since the settings are read at start.
    start();
    EXPECT_EQ(state->config().ai_api_key, "from-file");
    // This command has nothing to do with secrets. Whichever command writes the file first takes
    // them out of it and puts them in the store.
    ASSERT_TRUE(call("mark_changelog_seen", {{"version", "v"}}));
    auto text = read_file(config_file());
    EXPECT_EQ(text.find("from-file"), std::string::npos);
    EXPECT_EQ(text.find("refresh-file"), std::string::npos);
    EXPECT_EQ(store->items().at("ai_api_key"), "from-file");
    EXPECT_EQ(store->items().at("ms_refresh_token"), "refresh-file");
}

TEST_F(SettingsCommands, ConcurrentWritersEachAnswerOnceAndTheFileMatchesTheLastRecord) {
    Json page = *call("get_config");
    // Every third writer marks the changelog and the others save a whole record, which makes 8
    // marks and 16 saves.
    constexpr int WRITERS = 24;
    std::mutex mutex;
    std::condition_variable all_in;
    int answered = 0, failed = 0;
    for (int i = 0; i < WRITERS; ++i) {
        Json args;
        std::string name;
        if (i % 3 == 0) {
            name = "mark_changelog_seen";
            args = {{"version", "v" + std::to_string(i)}};
        } else {
            name = "save_config";
            page["username"] = "Writer" + std::to_string(i);
            page["game_dir"] = "/games/" + std::to_string(i);
            // The page is copied into the arguments, so each save keeps its own name and folder
            // while the loop goes on changing the page.
            args = {{"config", page}};
        }
        // Replies may come on other threads, so the counters are guarded. The notification is sent
        // with the lock held: the waiting test cannot wake, finish and destroy the condition
        // variable before notify_all returns.
        invoke(table, name, args, *context, [&](Result<Json> r) {
            std::lock_guard lock(mutex);
            ++answered;
            if (!r) ++failed;
            all_in.notify_all();
        });
    }
    std::unique_lock lock(mutex);
    // The count is checked before waiting, so replies that came before this line are not missed.
    ASSERT_TRUE(all_in.wait_for(lock, std::chrono::seconds(30), [&] { return answered == WRITERS; }));
    EXPECT_EQ(failed, 0);
    // Whichever write came last, the file, the record and the game folder agree with each other.
    AppConfig last = state->config();
    EXPECT_EQ(read_file(config_file()), render_config_file(last));
    // Each save set a different folder, so a game folder kept apart from the record would show up
    // here if one save updated it and another the record.
    EXPECT_EQ(state->game_dir(), fs::path(*last.game_dir));
}

// ---- opener ----

class OpenerCommands : public testing::CoreFixture {};

// The name becomes part of the test's name, so it has to be unique and made of letters, digits and
// underscores.
struct UrlCase {
    const char* name;
    std::string url;
    bool opened;
};

// CoreFixture already brings in the test base class, so only the parameter interface is added. The
// leading colons are needed because orvel::testing would otherwise be found before the library's
// namespace.
class OpenUrl : public OpenerCommands, public ::testing::WithParamInterface<UrlCase> {};

TEST_P(OpenUrl, OpensOnlyWebAndMailAddresses) {
    auto reply = call("open_url", {{"url", GetParam().url}});
    if (GetParam().opened) {
        ASSERT_TRUE(reply) << reply.error().message;
        // The address has to be handed over once and unchanged, with the case of its scheme kept.
        EXPECT_EQ(opener.opened(), std::vector<std::string>{GetParam().url});
    } else {
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().message.rfind("打开网页失败: ", 0), 0u) << reply.error().message;
        // A reason has to follow the prefix, whatever its wording.
        EXPECT_GT(reply.error().message.size(), std::string("打开网页失败: ").size());
        EXPECT_TRUE(opener.opened().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenUrl,
    ::testing::Values(UrlCase{"https", "https://microsoft.com/link?otc=ABCD", true},
                      UrlCase{"http", "http://127.0.0.1:8080/", true},
                      UrlCase{"scheme_any_case", "HTTPS://example.com", true},
                      UrlCase{"mailto", "mailto:support@example.com", true},
                      UrlCase{"file", "file:///etc/passwd", false},
                      UrlCase{"bare_path", "/Applications/Calculator.app", false},
                      UrlCase{"javascript", "javascript:alert(1)", false},
                      UrlCase{"custom_scheme", "steam://run/123", false}, UrlCase{"ftp", "ftp://example.com/", false},
                      UrlCase{"no_scheme", "example.com", false}, UrlCase{"empty", "", false},
                      UrlCase{"no_host", "https://", false}, UrlCase{"single_slash", "http:/example.com", false},
                      UrlCase{"newline", "https://example.com/\nfile:///x", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpenerCommands, OpenerFailureIsPrefixed) {
    opener.fail_with("没有可用的浏览器");
    auto reply = call("open_url", {{"url", "https://example.com"}});
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().message, "打开网页失败: 没有可用的浏览器");
}

TEST_F(OpenerCommands, AnOpenerThatHangsIsAnsweredWithinTheLimit) {
    // The limit also appears in the message, as 50 milliseconds.
    timings.core.opener_limit = std::chrono::milliseconds(50);
    // Shared ownership lets the opener's late call go on using the latch for as long as it needs
    // it.
    auto hang = std::make_shared<std::latch>(1);
    opener.hold_until(hang);
    auto reply = call("open_url", {{"url", "https://example.com"}});
    // Released only once the reply is in hand, which proves that the reply did not wait for the
    // opener. Both this and the wait below come before the checks on the reply, because a failed
    // assertion would leave the test with the call still blocked.
    hang->count_down();
    ASSERT_TRUE(opener.wait_finished(1));  // the late call ends before the fixture goes
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().message, "打开网页失败: 系统打开方式在 50 毫秒内没有响应");
}

TEST_F(OpenerCommands, OpenFolderOpensTheWorkingFolderForAnEmptySetting) {
    // An empty folder setting is a value, not a missing one. It means the current working folder.
    ASSERT_TRUE(state->update_config([](AppConfig& c) { c.game_dir = ""; }));
    ASSERT_EQ(call("open_folder"), Json(nullptr));
    EXPECT_EQ(opener.opened(), std::vector<std::string>{fs::current_path().string()});
}

TEST_F(OpenerCommands, OpenFolderCreatesAMissingConfiguredFolder) {
    // Several levels are missing, so the parents have to be made too.
    auto configured = home.path() / "elsewhere/deep/mc";
    ASSERT_TRUE(state->update_config([&](AppConfig& c) { c.game_dir = configured.string(); }));
    ASSERT_EQ(call("open_folder"), Json(nullptr));
    EXPECT_TRUE(fs::is_directory(configured));
    EXPECT_EQ(opener.opened(), std::vector<std::string>{configured.string()});
}

TEST_F(OpenerCommands, OpenFolderAnswersTheBareSystemText) {
    // A plain file where a parent folder is needed makes creating the folder fail, even for a user
    // with full rights.
    home.write("blocker", "a file");
    ASSERT_TRUE(state->update_config([&](AppConfig& c) { c.game_dir = (home.path() / "blocker/mc").string(); }));
    auto reply = call("open_folder");
    ASSERT_FALSE(reply);
    // The reply is the system's text with no prefix, unlike open_url, and the opener is not
    // reached.
    EXPECT_EQ(reply.error().message, std::make_error_code(std::errc::not_a_directory).message());
    EXPECT_TRUE(opener.opened().empty());

    // Removes the setting, so the folder no longer lies under the blocking file and the call gets
    // as far as the opener. The opener's failure is passed on without a prefix too.
    ASSERT_TRUE(state->update_config([](AppConfig& c) { c.game_dir.reset(); }));
    opener.fail_with("打不开");
    EXPECT_EQ(call("open_folder").error().message, "打不开");
}

}  // namespace
}  // namespace orvel
