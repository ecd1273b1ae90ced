/*
 * Pins down how the settings record travels between JSON text, memory and the credential store.
 * Text or a page's object is parsed into an AppConfig and rendered back byte for byte, while the
 * four secrets are kept out of the text and go through a SecretSync into the store. Start-up is
 * covered by load_settings, whose result carries both the record and what was learned about the
 * store; that second part has to be handed to the next SecretSync or AppState, or later writes
 * cannot tell an unread secret from an absent one. The stores are in-memory doubles with switches
 * for failing reads, failing writes and being absent, and each test makes its own.
 */
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_config.h"
#include "core/app_state.h"
#include "core/settings_file.h"
#include "support/temp_home.h"

namespace orvel {
namespace {

using testing::TempDir;

// The three keys every record must carry, to build texts that differ in one place.
std::string with_required(const std::string& rest) {
    // The text is spliced in just before the closing brace, so a further key has to bring its own
    // leading comma. Passing `, "java_path": 17` gives four keys; an unfinished value such as `[1,
    // ` is followed directly by the brace and leaves the array open.
    return R"({"username": "Steve", "max_memory": 4096, "use_rosetta": false)" + rest + "}";
}

// One text that has to be refused as a whole. Cases that differ from a valid record in a single
// place show which rule did the refusing.
struct RejectCase {
    // Becomes the last part of the generated test name, so it has to be unique in the list and
    // hold only letters, digits and underscores.
    const char* name;
    std::string text;
    // Searched for as a plain substring. Searching for an empty text succeeds at position 0, so a
    // case that gives none checks only that the text is refused.
    std::string names;  // what the message must mention
};

// Holds no state; it only ties the parameter type to the suite so that TEST_P and the
// instantiation below can share it.
class SettingsTextRejected : public ::testing::TestWithParam<RejectCase> {};

TEST_P(SettingsTextRejected, WholeTextFailsNamingTheFault) {
    auto parsed = config_from_json_text(GetParam().text);
    // Has to be an ASSERT: the next line reads error(), which is there only when parsing failed.
    ASSERT_FALSE(parsed) << "accepted: " << GetParam().text;
    EXPECT_NE(parsed.error().message.find(GetParam().names), std::string::npos) << parsed.error().message;
}

// The cases cover four rules: the text is exactly one JSON object, the required keys are present,
// no field of the record is given twice, and every known key has its exact type. Numbers are not
// converted, so 2048.0 is refused although it is whole, and 4294967296 is refused because it is
// one more than a 32-bit unsigned value can hold. An unknown key is tolerated, but its value still
// has to be valid JSON, as the last case shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsTextRejected,
    ::testing::Values(
        RejectCase{"invalid_json", R"({"username": "Steve", )", ""},
        RejectCase{"not_an_object", R"(["username"])", ""},
        RejectCase{"text_after_the_brace", with_required("") + " x", ""},
        RejectCase{"second_document", with_required("") + " {}", ""},
        RejectCase{"missing_username", R"({"max_memory": 4096, "use_rosetta": false})", "username"},
        RejectCase{"missing_max_memory", R"({"username": "Steve", "use_rosetta": false})", "max_memory"},
        RejectCase{"missing_use_rosetta", R"({"username": "Steve", "max_memory": 4096})", "use_rosetta"},
        RejectCase{"duplicate_key", with_required(R"(, "language": "en", "language": "fr")"), "language"},
        RejectCase{"duplicate_required_key", R"({"username": "A", "username": "B", "max_memory": 1, "use_rosetta": true})",
                   "username"},
        RejectCase{"max_memory_string", R"({"username": "S", "max_memory": "2048", "use_rosetta": false})",
                   "max_memory"},
        RejectCase{"max_memory_negative", R"({"username": "S", "max_memory": -1, "use_rosetta": false})",
                   "max_memory"},
        RejectCase{"max_memory_fraction", R"({"username": "S", "max_memory": 2.5, "use_rosetta": false})",
                   "max_memory"},
        RejectCase{"max_memory_whole_float", R"({"username": "S", "max_memory": 2048.0, "use_rosetta": false})",
                   "max_memory"},
        RejectCase{"max_memory_past_u32", R"({"username": "S", "max_memory": 4294967296, "use_rosetta": false})",
                   "max_memory"},
        RejectCase{"use_rosetta_string", R"({"username": "S", "max_memory": 1, "use_rosetta": "false"})",
                   "use_rosetta"},
        RejectCase{"username_number", R"({"username": 7, "max_memory": 1, "use_rosetta": false})", "username"},
        RejectCase{"username_null", R"({"username": null, "max_memory": 1, "use_rosetta": false})", "username"},
        RejectCase{"language_null", with_required(R"(, "language": null)"), "language"},
        RejectCase{"auto_update_null", with_required(R"(, "auto_update": null)"), "auto_update"},
        RejectCase{"ai_api_key_null", with_required(R"(, "ai_api_key": null)"), "ai_api_key"},
        RejectCase{"java_path_number", with_required(R"(, "java_path": 17)"), "java_path"},
        RejectCase{"sidebar_not_object", with_required(R"(, "sidebar_visible": ["home"])"), "sidebar_visible"},
        RejectCase{"sidebar_value_not_bool", with_required(R"(, "sidebar_visible": {"home": 1})"), "home"},
        RejectCase{"unknown_key_bad_value", with_required(R"(, "later_feature": [1, )"), ""}),
    [](const auto& info) { return std::string(info.param.name); });

// 4294967295 is 2^32 - 1, the largest max_memory that fits, and the counterpart of the refused
// 4294967296 above.
TEST(SettingsText, OnlyRequiredKeysGiveKeyMissingValues) {
    auto parsed = config_from_json_text(R"({"username": "Alex", "max_memory": 4294967295, "use_rosetta": true})");
    ASSERT_TRUE(parsed) << parsed.error().message;
    // Building the expectation from fresh() means that every key left out of the text must take
    // the same value a new record has, including fields added later.
    AppConfig expected = AppConfig::fresh();
    expected.username = "Alex";
    expected.max_memory = 4294967295u;
    expected.use_rosetta = true;
    EXPECT_EQ(*parsed, expected);
    // The comparison with fresh() would still hold if a default changed on both sides, so these
    // four flags are also checked against literal values.
    EXPECT_TRUE(parsed->auto_update);
    EXPECT_TRUE(parsed->auto_download_update);
    EXPECT_FALSE(parsed->auto_restart_update);
    EXPECT_FALSE(parsed->ai_enabled);
}

// The unknown key carries a nested object and array, so skipping it means stepping over a whole
// value and not just one token. Blanks and newlines around the object are accepted, whereas the
// cases above refuse any other text after the brace.
TEST(SettingsText, KeepsGivenValuesSkipsUnknownKeysAndAllowsSurroundingBlanks) {
    auto parsed = config_from_json_text("\n  " + with_required(R"(, "later_feature": {"nested": [1, 2]},
        "ai_base_url": "", "sidebar_visible": {}, "java_path": null, "game_dir": "",
        "language": "xx-YY", "theme_color": "#112233", "ms_uuid": "u-1")") + " \n\n");
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(parsed->ai_base_url, "");  // an empty text stays empty, no default in its place
    // A map that is given replaces the default one entirely; the eight entries of a fresh record
    // are not merged into it.
    EXPECT_TRUE(parsed->sidebar_visible.empty());
    // An explicit null is allowed for java_path and means no value, unlike language or
    // auto_update, where null is refused.
    EXPECT_EQ(parsed->java_path, std::nullopt);
    // Present but empty is different from absent: the optional holds an empty text, and the two
    // must not be folded together on reading.
    EXPECT_EQ(parsed->game_dir, std::optional<std::string>(""));
    EXPECT_EQ(parsed->language, "xx-YY");
    EXPECT_EQ(parsed->theme_color, std::optional<std::string>("#112233"));
    EXPECT_EQ(parsed->ms_uuid, std::optional<std::string>("u-1"));
}

TEST(SettingsText, AKeyRepeatedInsideTheSidebarMapIsNoDuplicateField) {
    // Only the record's own fields count as duplicates; the whole file is not thrown away for this.
    auto parsed = config_from_json_text(with_required(R"(, "sidebar_visible": {"music": true, "music": false})"));
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(parsed->username, "Steve");
    // The later of the two values wins, so true followed by false leaves false.
    EXPECT_EQ(parsed->sidebar_visible, (std::map<std::string, bool>{{"music", false}}));
}

// Covers the entry point that takes an already parsed object. It has to apply the same rules as
// the text form: the unknown "extra" is skipped, a missing required key is named, and a value that
// is not an object is refused.
TEST(SettingsValue, SameRulesForThePagesObject) {
    Json page = {{"username", "Steve"}, {"max_memory", 1024}, {"use_rosetta", false}, {"extra", 1}};
    auto parsed = config_from_json(page);
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(parsed->max_memory, 1024u);
    // The same object was accepted a moment ago, so the refusal can only come from the key removed
    // here.
    page.erase("use_rosetta");
    ASSERT_FALSE(config_from_json(page));
    EXPECT_NE(config_from_json(page).error().message.find("use_rosetta"), std::string::npos);
    EXPECT_FALSE(config_from_json(Json(nullptr)));
}

// The lines a fresh record writes between its identity fields and the sidebar map, the same in every
// rendering whose values there are left at their defaults.
const std::string DEFAULT_MIDDLE_LINES =
    "  \"language\": \"auto\",\n"
    "  \"ai_enabled\": false,\n"
    "  \"ai_base_url\": \"https://api.deepseek.com\",\n"
    "  \"ai_model\": \"deepseek-chat\",\n"
    "  \"ai_provider\": \"deepseek\",\n"
    "  \"last_seen_version\": \"\",\n"
    "  \"auto_update\": true,\n"
    "  \"auto_download_update\": true,\n"
    "  \"auto_restart_update\": false,\n"
    "  \"java_args\": \"\",\n";

// Absent values are written in two ways: java_path and game_dir appear as null, while ms_uuid,
// ms_username and theme_color have no line at all. The sidebar keys come out sorted because the
// field is a std::map, and there is no newline after the last brace.
TEST(SettingsFile, FreshRecordRendersByteExactly) {
    const std::string expected =
        "{\n"
        "  \"username\": \"Player\",\n"
        "  \"java_path\": null,\n"
        "  \"max_memory\": 2048,\n"
        "  \"use_rosetta\": false,\n"
        "  \"game_dir\": null,\n"
        + DEFAULT_MIDDLE_LINES +
        "  \"sidebar_visible\": {\n"
        "    \"ai\": true,\n"
        "    \"download\": true,\n"
        "    \"home\": true,\n"
        "    \"music\": true,\n"
        "    \"pluginCenter\": true,\n"
        "    \"settings\": true,\n"
        "    \"terracotta\": true,\n"
        "    \"version\": true\n"
        "  }\n"
        "}";
    EXPECT_EQ(render_config_file(AppConfig::fresh()), expected);
}

TEST(SettingsFile, PresentOptionalsNonAsciiAndEmptyMapRenderByteExactly) {
    AppConfig c = AppConfig::fresh();
    c.username = "玩家\"一\"";
    c.java_path = "/usr/bin/java";
    c.game_dir = "/games/我的世界";
    c.ms_uuid = "0123";
    c.ms_username = "Notch";
    c.ms_refresh_token = "refresh-secret";
    c.ms_access_token = "access-secret";
    c.curseforge_api_key = "cf-secret";
    c.ai_api_key = "ai-secret";
    c.sidebar_visible.clear();
    c.theme_color = "#a0b1c2";
    const std::string expected =
        "{\n"
        "  \"username\": \"玩家\\\"一\\\"\",\n"
        "  \"java_path\": \"/usr/bin/java\",\n"
        "  \"max_memory\": 2048,\n"
        "  \"use_rosetta\": false,\n"
        "  \"game_dir\": \"/games/我的世界\",\n"
        "  \"ms_uuid\": \"0123\",\n"
        "  \"ms_username\": \"Notch\",\n"
        + DEFAULT_MIDDLE_LINES +
        "  \"sidebar_visible\": {},\n"
        "  \"theme_color\": \"#a0b1c2\"\n"
        "}";
    EXPECT_EQ(render_config_file(c), expected);
}

TEST(SettingsFile, RenderedTextReadsBackAsTheSameRecordWithoutSecrets) {
    AppConfig c = AppConfig::fresh();
    c.username = "Ünïcödé";
    c.max_memory = 4294967295u;
    // Two entries, one of them not among the defaults, must come back as exactly these two:
    // unknown sidebar names are kept and the missing defaults are not filled in.
    c.sidebar_visible = {{"home", false}, {"custom", true}};
    c.ai_api_key = "ai-secret";
    auto back = config_from_json_text(render_config_file(c));
    ASSERT_TRUE(back) << back.error().message;
    // The rendered text does not carry the key, so the original has to lose it before the two
    // records can be equal.
    c.ai_api_key.clear();
    EXPECT_EQ(*back, c);
}

// A fresh record with all four secrets set to distinct values, so that a search through text or
// store can tell which one turned up. The tests below repeat these literals.
AppConfig with_all_secrets() {
    AppConfig c = AppConfig::fresh();
    c.ms_refresh_token = "refresh-secret";
    c.ms_access_token = "access-secret";
    c.curseforge_api_key = "cf-secret";
    c.ai_api_key = "ai-secret";
    return c;
}

TEST(Secrets, LiveInTheStoreAndNeverInTheText) {
    auto store = std::make_shared<MemoryCredentialStore>();
    SecretSync sync(store);
    // One call does two things: it brings the store in line with the record through sync, then
    // returns the text without the secrets.
    auto text = config_to_pretty_json(with_all_secrets(), sync);
    ASSERT_TRUE(text) << text.error().message;
    // Looks for the key names as well as the values, since even an empty or null entry for a
    // secret would be wrong in the text.
    for (const char* hidden : {"refresh-secret", "access-secret", "cf-secret", "ai-secret", "ms_refresh_token",
                               "ms_access_token", "curseforge_api_key", "ai_api_key"})
        EXPECT_EQ(text->find(hidden), std::string::npos) << hidden;
    EXPECT_EQ(store->items(), (std::map<std::string, std::string>{{"ms_refresh_token", "refresh-secret"},
                                                                  {"ms_access_token", "access-secret"},
                                                                  {"ai_api_key", "ai-secret"},
                                                                  {"curseforge_api_key", "cf-secret"}}));

    // Sign-out and a cleared key: their items go; an empty text counts as none.
    AppConfig cleared = with_all_secrets();
    // One token is reset and the other set to an empty text, to show that both forms lead to
    // removal. The item of the unchanged curseforge_api_key has to survive.
    cleared.ms_refresh_token.reset();
    cleared.ms_access_token = "";
    cleared.ai_api_key = "";
    ASSERT_TRUE(config_to_pretty_json(cleared, sync));
    EXPECT_EQ(store->items(), (std::map<std::string, std::string>{{"curseforge_api_key", "cf-secret"}}));
}

TEST(Secrets, StoreRefusalStopsBeforeAnythingIsRendered) {
    auto store = std::make_shared<MemoryCredentialStore>();
    // The refusal must come back as the result's error with no text beside it; a caller that got
    // text would write a file from which the secrets are missing while the store does not have
    // them either.
    store->fail_writes = true;
    SecretSync sync(store);
    auto text = config_to_pretty_json(with_all_secrets(), sync);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message, "无法写入系统凭据存储: 存储不可用");
}

// Records the order of the changes and refuses every change to one account.
class RefusingStore : public CredentialStore {
public:
    // Takes the one account whose changes are refused; all others go through to the memory store.
    explicit RefusingStore(std::string refused) : refused_(std::move(refused)) {}
    // Reads are passed on without being recorded or refused, so `changes` lists only calls that
    // try to alter the store.
    Result<std::optional<std::string>> read(const std::string& account) override { return memory_.read(account); }
    Result<void> store(const std::string& account, const std::string& secret) override {
        // Recorded before the refusal is decided, so a refused attempt shows up in `changes`
        // although it never reaches items().
        changes.push_back(account);
        if (account == refused_) return fail("refused " + account);
        return memory_.store(account, secret);
    }
    Result<void> remove(const std::string& account) override {
        changes.push_back(account);
        if (account == refused_) return fail("refused " + account);
        return memory_.remove(account);
    }
    std::map<std::string, std::string> items() const { return memory_.items(); }
    // Account names in call order, stores and removals alike, one entry per attempt. It grows over
    // the whole test and is not reset between writes.
    std::vector<std::string> changes;

private:
    std::string refused_;
    // Holds what was really accepted, which is why items() can differ from what `changes`
    // suggests.
    MemoryCredentialStore memory_;
};

TEST(Secrets, StoreIsBroughtInLineInTheRecordsFieldOrder) {
    // The field order decides which items a refusal part-way has already changed.
    auto store = std::make_shared<RefusingStore>("ai_api_key");
    SecretSync sync(store);
    auto text = config_to_pretty_json(with_all_secrets(), sync);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message, "refused ai_api_key");
    // The refused account is the last entry: it was tried, and nothing was tried after it.
    EXPECT_EQ(store->changes,
              (std::vector<std::string>{"ms_refresh_token", "ms_access_token", "curseforge_api_key", "ai_api_key"}));
    // The three items stored before the refusal stay; a failed write is not rolled back in the
    // store.
    EXPECT_EQ(store->items(), (std::map<std::string, std::string>{{"ms_refresh_token", "refresh-secret"},
                                                                  {"ms_access_token", "access-secret"},
                                                                  {"curseforge_api_key", "cf-secret"}}));
}

// The store is asked only about what changed: a write that clears one secret never stores the
// others again (without a keyring such a store fails, and the clearing with it), and a write that
// changes no secret does not call the store at all.
TEST(Secrets, AWriteTouchesOnlyTheItemsWhoseValueChanged) {
    // Refusing an account that the test never changes turns any needless call for it into a failed
    // write.
    auto store = std::make_shared<RefusingStore>("curseforge_api_key");
    const AppConfig stored = with_all_secrets();
    StoreAtStart found;
    // Imitates a start that read all four secrets successfully. The store itself is empty here,
    // which shows that sync compares the record with what it was told was found and does not look
    // into the store again.
    for (auto key : SECRET_KEYS) found.found[std::string(key)] = secret_value(stored, key);
    SecretSync sync(store, found);

    AppConfig c = stored;
    c.username = "Renamed";
    ASSERT_TRUE(config_to_pretty_json(c, sync));
    EXPECT_TRUE(store->changes.empty());

    c.ai_api_key = "ai-new";
    c.ms_refresh_token.reset();  // deletions come first, then the stores
    c.ms_access_token.reset();
    ASSERT_TRUE(config_to_pretty_json(c, sync));
    // Three of the four secrets changed, and curseforge_api_key is missing from the list because
    // its value is still the one found at the start.
    EXPECT_EQ(store->changes, (std::vector<std::string>{"ms_refresh_token", "ms_access_token", "ai_api_key"}));
    // The same record once more: after a successful write sync has to remember the new values,
    // otherwise the count would grow beyond 3.
    ASSERT_TRUE(config_to_pretty_json(c, sync));
    EXPECT_EQ(store->changes.size(), 3u) << "nothing changed since";
}

// A key cleared while no keyring answers: the item stays there for when the keyring is back, so the
// settings file records the clearing; the next start does not read the item, removes it once a
// keyring answers, and drops the record. Without a record a later write would not know to try.
TEST(Secrets, AClearingThatFindsNoStoreIsRecordedUntilAStoreTakesIt) {
    TempDir dir;
    const auto file = dir.path() / "orvel_config.json";
    auto store = std::make_shared<MemoryCredentialStore>();
    {
        // Lives in its own block so that this state is gone before the file is loaded again, as
        // between two runs of the program.
        AppState state(file, dir.path(), AppConfig::fresh(), store);
        ASSERT_TRUE(state.update_config([](AppConfig& c) {
            c.ai_api_key = "ai-old";
            c.curseforge_api_key = "cf-old";
        }));
        // From here on the store does not answer at all. Unlike a store that refuses writes, this
        // must not fail the update: clearing a secret succeeds and leaves a record in the file
        // instead.
        store->absent = true;
        ASSERT_TRUE(state.update_config([](AppConfig& c) {
            c.ai_api_key = "";
            c.curseforge_api_key.reset();
        }));
        // Only the names of the cleared secrets are recorded, not their values. The list is sorted
        // by name, so ai_api_key precedes curseforge_api_key although the record's field order has
        // them the other way round.
        EXPECT_NE(testing::read_file(file).find("\"pending_secret_removals\": [\n    \"ai_api_key\",\n    \"curseforge_api_key\"\n  ]"),
                  std::string::npos)
            << testing::read_file(file);
    }
    // The order matters: the first pass has to leave both the items and the record in place,
    // because the second pass starts from that file and that store.
    for (bool away : {true, false}) {
        SCOPED_TRACE(away ? "a start with the store still away" : "a start with the store back");
        store->absent = away;
        auto loaded = load_settings(file, *store);
        EXPECT_EQ(loaded.config.ai_api_key, "") << "never read back";
        EXPECT_EQ(loaded.config.curseforge_api_key, std::nullopt);
        // loaded.secrets has to be passed along, since it carries the pending removals from the
        // file to the new state.
        AppState state(file, dir.path(), loaded.config, store, loaded.secrets);
        state.finish_cleared_secrets();
        store->absent = false;
        // With the store away both items are still there and the file still lists them; once it is
        // back both are removed and the list disappears. The next line compares "not found" with
        // !away, so it checks both outcomes.
        EXPECT_EQ(store->items().size(), away ? 2u : 0u);
        EXPECT_EQ(testing::read_file(file).find("pending_secret_removals") == std::string::npos, !away);
    }
    // Both keys are back at their defaults and the list is gone, so the file has to equal a fresh
    // record with no trace of the detour.
    EXPECT_EQ(testing::read_file(file), render_config_file(AppConfig::fresh()));
}

TEST(StartupRead, MissingUnreadableOrInvalidFileGivesFreshRecordAndLeavesFileAlone) {
    TempDir dir;
    auto store = std::make_shared<MemoryCredentialStore>();
    EXPECT_EQ(load_settings(dir.path() / "absent.json", *store).config, AppConfig::fresh());
    // Three kinds of bad content: text that is not JSON, valid JSON without the required
    // max_memory, and a username whose bytes are not valid UTF-8. The store is empty, so no secret
    // can make the result differ from a fresh record.
    for (std::string bad : {std::string("{not json"), std::string(R"({"username": "S", "use_rosetta": false})"),
                            std::string("{\"username\": \"\xff\xfe\", \"max_memory\": 1, \"use_rosetta\": false}")}) {
        auto file = dir.write("orvel_config.json", bad);
        EXPECT_EQ(load_settings(file, *store).config, AppConfig::fresh()) << bad;
        // Start-up must not replace a file it could not understand, since the user may still be
        // able to repair it.
        EXPECT_EQ(testing::read_file(file), bad);
    }
    // A folder in the file's place exists but cannot be read as a file, and has to be handled like
    // a missing one.
    std::filesystem::create_directories(dir.path() / "a_folder.json");
    EXPECT_EQ(load_settings(dir.path() / "a_folder.json", *store).config, AppConfig::fresh());
}

TEST(StartupRead, FileSecretsWinTheRestComeFromTheStore) {
    TempDir dir;
    auto store = std::make_shared<MemoryCredentialStore>();
    ASSERT_TRUE(store->store("ai_api_key", "store-ai"));
    ASSERT_TRUE(store->store("ms_refresh_token", "store-refresh"));
    ASSERT_TRUE(store->store("curseforge_api_key", "store-cf"));
    // The ms_uuid is what lets the stored refresh token be taken. The secrets cover each source:
    // ai_api_key is in both places and the file wins, the refresh token is empty in the file and
    // comes from the store, curseforge_api_key is only in the store, and the access token is in
    // neither.
    auto file = dir.write("orvel_config.json",
                          with_required(R"(, "ai_api_key": "file-ai", "ms_refresh_token": "", "ms_uuid": "u")"));
    auto loaded = load_settings(file, *store);
    EXPECT_EQ(loaded.config.username, "Steve");
    EXPECT_EQ(loaded.config.ai_api_key, "file-ai");
    EXPECT_EQ(loaded.config.ms_refresh_token, std::optional<std::string>("store-refresh"));  // empty counts as none
    EXPECT_EQ(loaded.config.curseforge_api_key, std::optional<std::string>("store-cf"));
    EXPECT_EQ(loaded.config.ms_access_token, std::nullopt);
    // Every read succeeded, so no secret needs protection from the next write.
    EXPECT_TRUE(loaded.secrets.held_back.empty());
}

// The settings file says who is signed in: Microsoft tokens in the store of an account it does not
// name (left by a sign-out the store could not take part in) are not taken, nor held back, so the
// first write removes them. The other secrets are read as ever.
TEST(StartupRead, TokensOfAnAccountTheFileDoesNotNameAreNeverTaken) {
    TempDir dir;
    auto store = std::make_shared<MemoryCredentialStore>();
    ASSERT_TRUE(store->store("ms_refresh_token", "stale-refresh"));
    ASSERT_TRUE(store->store("ms_access_token", "stale-access"));
    ASSERT_TRUE(store->store("ai_api_key", "store-ai"));
    // Gives ms_username but no ms_uuid: a name alone does not count as naming the account.
    auto file = dir.write("orvel_config.json", with_required(R"(, "ms_username": "Notch")"));
    // The second pass makes the reads fail, because a failed read normally holds a secret back;
    // the tokens must be exempt from that, or they would outlive the sign-out.
    for (bool reads_fail : {false, true}) {
        store->fail_reads = reads_fail;
        auto loaded = load_settings(file, *store);
        store->fail_reads = false;
        EXPECT_EQ(loaded.config.ms_refresh_token, std::nullopt);
        EXPECT_EQ(loaded.config.ms_access_token, std::nullopt);
        EXPECT_EQ(loaded.config.ai_api_key, reads_fail ? "" : "store-ai");
        EXPECT_EQ(loaded.secrets.held_back.count("ms_refresh_token") + loaded.secrets.held_back.count("ms_access_token"), 0u);
        // Only the second pass goes on to a write, as it removes the tokens. There ai_api_key was
        // loaded as empty after a failed read, yet its item stays because it is held back, while
        // both tokens go.
        if (!reads_fail) continue;
        SecretSync sync(store, loaded.secrets);
        ASSERT_TRUE(config_to_pretty_json(loaded.config, sync));
        EXPECT_EQ(store->items(), (std::map<std::string, std::string>{{"ai_api_key", "store-ai"}}));
    }
}

// Without a readable file there is no record of a sign-out: the stored sign-in is taken as before, so
// a player who deleted the settings file (or whose file broke) is not signed out by it.
TEST(StartupRead, WithoutAReadableFileTheStoredSignInIsTaken) {
    TempDir dir;
    auto store = std::make_shared<MemoryCredentialStore>();
    ASSERT_TRUE(store->store("ms_refresh_token", "kept-refresh"));
    ASSERT_TRUE(store->store("ms_access_token", "kept-access"));
    // The cast gives both list elements the type const char*; a bare nullptr beside a string
    // literal would leave the list without a common type. The null entry stands for a start with
    // no file.
    for (const char* text : {static_cast<const char*>(nullptr), "{ not json"}) {
        const auto file = dir.path() / "orvel_config.json";
        std::error_code ec;
        std::filesystem::remove(file, ec);
        if (text) dir.write("orvel_config.json", text);
        auto loaded = load_settings(file, *store);
        EXPECT_EQ(loaded.config.ms_refresh_token, std::optional<std::string>("kept-refresh")) << (text ? text : "(no file)");
        EXPECT_EQ(loaded.config.ms_access_token, std::optional<std::string>("kept-access"));
    }
}

TEST(StartupRead, UnreadableStoreHoldsItsSecretsBackUntilTheirValueChanges) {
    TempDir dir;
    auto store = std::make_shared<MemoryCredentialStore>();
    ASSERT_TRUE(store->store("ai_api_key", "kept-ai"));
    ASSERT_TRUE(store->store("ms_refresh_token", "kept-refresh"));
    auto file = dir.write("orvel_config.json", with_required(R"(, "curseforge_api_key": "file-cf", "ms_uuid": "u")"));
    // Reads fail only during the load, so the later writes meet a working store and any loss of an
    // item would be the doing of sync.
    store->fail_reads = true;
    auto loaded = load_settings(file, *store);
    store->fail_reads = false;
    EXPECT_EQ(loaded.config.ai_api_key, "");
    EXPECT_EQ(loaded.config.ms_refresh_token, std::nullopt);
    EXPECT_EQ(loaded.config.curseforge_api_key, std::optional<std::string>("file-cf"));  // never read
    // These are ai_api_key and the two Microsoft tokens. The access token counts although the
    // store has none, because a failed read cannot tell absent from unreadable; curseforge_api_key
    // came from the file and needed no read.
    EXPECT_EQ(loaded.secrets.held_back.size(), 3u);

    SecretSync sync(store, loaded.secrets);
    AppConfig c = loaded.config;
    c.username = "Renamed";
    // The record has an empty ai_api_key and no refresh token, which would normally mean removal;
    // holding them back is what keeps these two items alive.
    ASSERT_TRUE(config_to_pretty_json(c, sync));
    // Unchanged values do not wipe what the store may still hold; the file's secret moves in.
    EXPECT_EQ(store->items(), (std::map<std::string, std::string>{{"ai_api_key", "kept-ai"},
                                                                  {"ms_refresh_token", "kept-refresh"},
                                                                  {"curseforge_api_key", "file-cf"}}));

    // A value that differs from the loaded one ends the protection for that secret alone; the
    // refresh token, still unchanged, keeps its old item.
    c.ai_api_key = "new-ai";  // the user typed a new key: it replaces the old one
    c.ms_access_token = "new-access";
    ASSERT_TRUE(config_to_pretty_json(c, sync));
    EXPECT_EQ(store->items().at("ai_api_key"), "new-ai");
    EXPECT_EQ(store->items().at("ms_access_token"), "new-access");
    EXPECT_EQ(store->items().at("ms_refresh_token"), "kept-refresh");

    c.ai_api_key = "";  // once changed, the key follows the record again: clearing deletes it
    ASSERT_TRUE(config_to_pretty_json(c, sync));
    EXPECT_EQ(store->items().count("ai_api_key"), 0u);
    // The hold has no time limit: after three writes the refresh token is still protected because
    // its value never changed.
    EXPECT_EQ(sync.held_back().count("ms_refresh_token"), 1u);
}

// The page form is not the file form: it includes ai_api_key with its value, replaces
// curseforge_api_key by a yes or no, and drops both tokens without any sign of them.
TEST(PageForm, LeavesOutTheTokensAndKeepsTheOtherKeys) {
    AppConfig c = with_all_secrets();
    c.ms_uuid = "u-1";
    c.ms_username = "Notch";
    Json page = config_to_page_json(c);
    EXPECT_FALSE(page.contains("ms_refresh_token"));
    EXPECT_FALSE(page.contains("ms_access_token"));
    EXPECT_EQ(page["ms_uuid"], "u-1");
    EXPECT_EQ(page["ms_username"], "Notch");
    EXPECT_FALSE(page.contains("curseforge_api_key")) << "the page only learns that a key is stored";
    EXPECT_EQ(page["curseforge_api_key_stored"], true);
    EXPECT_EQ(page["ai_api_key"], "ai-secret");
    EXPECT_TRUE(page["java_path"].is_null());
    EXPECT_FALSE(page.contains("theme_color"));
    std::vector<std::string> keys;
    for (const auto& [key, value] : page.items()) keys.push_back(key);
    // Compares the complete list in order, so a field newly added to the page form fails here
    // until someone decides that the page may see it. The stored flag takes the place between
    // ms_username and language.
    EXPECT_EQ(keys, (std::vector<std::string>{"username", "java_path", "max_memory", "use_rosetta", "game_dir",
                                              "ms_uuid", "ms_username", "curseforge_api_key_stored", "language",
                                              "ai_enabled", "ai_base_url", "ai_api_key", "ai_model", "ai_provider",
                                              "last_seen_version", "auto_update", "auto_download_update",
                                              "auto_restart_update", "java_args", "sidebar_visible"}));
    // Without a key the page hears that none is stored, and always gets an ai_api_key.
    Json plain = config_to_page_json(AppConfig::fresh());
    EXPECT_FALSE(plain.contains("curseforge_api_key"));
    EXPECT_EQ(plain["curseforge_api_key_stored"], false);
    EXPECT_EQ(plain["ai_api_key"], "");
}

}  // namespace
}  // namespace orvel
