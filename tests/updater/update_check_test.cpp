// The update check: version comparison, the package for this machine, the download page, the helper
// log handed over once, and the request to the service.
#include <gtest/gtest.h>

#include "support/case_name.h"
#include "support/fake_http_server.h"
#include "updater/apply_record.h"
#include "updater/update_check.h"
#include "updater_fixture.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;
using namespace updater;

// Feeds version answers to the update check and compares the resulting JSON, mostly without a
// network: check_result and pick_package get ready-made JSON, and the UpdateService tests send a
// request to a loopback server. Two files under `site` carry state from one check to the next, the
// helper log and the apply record. A check that succeeds empties the log and may write or remove
// the record, so the order of calls inside a test is part of what it verifies. The fixture builds
// a fresh installation for each test.
struct NewerCase {
    const char* name;
    std::string latest;
    bool newer;
};

// The fixture's VERSION file says "old", yet the comparison runs against v1.0 beta 3, so the
// installed folder's text plays no part in it.
class HasUpdate : public UpdaterFixture, public ::testing::WithParamInterface<NewerCase> {};

TEST_P(HasUpdate, ComparesTheNumbersOfLatestWithTheBuiltInVersion) {
    // The doubled braces matter: nlohmann reads a list of string-keyed pairs as an object, while a
    // single {"latest", text} would become an array of two strings.
    Json answer = {{"version", {{"latest", GetParam().latest}}}};
    EXPECT_EQ(check_result(answer, site, {})["hasUpdate"], GetParam().newer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HasUpdate,
    ::testing::Values(NewerCase{"next beta", "v1.0 beta 4", true}, NewerCase{"major", "v2", true},
                      NewerCase{"same", "v1.0 beta 3", false}, NewerCase{"same with a zero", "v1.0 beta 3.0", false},
                      NewerCase{"shorter", "v1.0", false},
                      // 1, 0, 0, 4 is smaller than 1, 0, 3 at the third position.
                      NewerCase{"app style text", "1.0.0-beta.4", false}, NewerCase{"no digits", "latest", false},
                      NewerCase{"empty", "", false},
                      // The eleven nines are dropped, leaving 1, 0.
                      NewerCase{"run too large", "v1.0 beta 99999999999", false},
                      NewerCase{"largest run kept", "v1.0 beta 2147483647", true}),
    [](const auto& info) { return sanitize(info.param.name); });

class CheckResult : public UpdaterFixture {};

TEST_F(CheckResult, AnEmptyAnswerGivesDefaultsAndStillTheCapability) {
    // No apply record is saved here, so the failure shows up in lastApplyError while failedApply
    // stays null.
    write_file(site.helper_log_path(), "2024-01-01 00:00:00 FAIL: 写入新版本失败，已回滚\n");
    const Json out = check_result(Json::object(), site, {});
    // The install path is pasted into the JSON text unescaped. That works for its spaces, but a
    // quote or backslash in the temporary path would break the parse.
    const Json expected = Json::parse(R"({"hasUpdate":false,"current":"v1.0 beta 3","latest":"","channel":"",
        "beta":null,"stable":null,"betaDownload":null,"stableDownload":null,"winDownload":null,"macDownload":null,
        "downloadUrl":null,"updatePackage":null,
        "capability":{"supported":true,"reason":null,"installPath":")" + install.string() + R"("},
        "lastApplyError":"写入新版本失败，已回滚","failedApply":null})");
    EXPECT_EQ(out.dump(), expected.dump());  // key order included
}

TEST_F(CheckResult, FieldsOfTheWrongShapeCountAsAbsent) {
    // The rows go wrong at different depths: `version` as an array, `version` as a string, an
    // answer that is no object at all, and a proper `version` whose fields have the wrong types.
    for (const char* text : {R"({"version": []})", R"({"version": "v2"})", R"([1, 2])",
                             R"({"version": {"latest": 5, "channel": [], "beta": {}, "update": "x",
                                 "linux_x86_64_zip": 7}})"}) {
        SCOPED_TRACE(text);
        const Json out = check_result(Json::parse(text), site, {});
        // `out` is const, and nlohmann's const operator[] requires the key to exist, so these
        // lines rely on the result carrying its keys even when there is nothing to report.
        EXPECT_EQ(out["latest"], "");
        EXPECT_EQ(out["channel"], "");
        EXPECT_TRUE(out["beta"].is_null());
        EXPECT_TRUE(out["updatePackage"].is_null());
        EXPECT_FALSE(out["hasUpdate"]);
    }
}

TEST_F(CheckResult, ChoosesTheDownloadPage) {
    struct Case {
        const char* name;
        Json version;
        Json expected;
    };
    // The order the rows fix is the Linux page, then the page of the named channel, then the other
    // one. Without a channel the beta page comes before the stable one. An empty address counts as
    // absent: channel "stable" with an empty stable_download falls through to beta_download.
    const std::vector<Case> cases = {
        {"own page first", {{"linux_download", "https://a/linux"}, {"beta_download", "https://a/b"}}, "https://a/linux"},
        {"mac page is not ours", {{"mac_download", "https://a/mac"}, {"beta_download", "https://a/b"}}, "https://a/b"},
        {"stable channel", {{"channel", "stable"}, {"beta_download", "https://a/b"}, {"stable_download", "https://a/s"}},
         "https://a/s"},
        {"other channel", {{"channel", "beta"}, {"beta_download", "https://a/b"}, {"stable_download", "https://a/s"}},
         "https://a/b"},
        {"empty channel address skipped", {{"channel", "stable"}, {"beta_download", "https://a/b"}, {"stable_download", ""}},
         "https://a/b"},
        {"only stable", {{"stable_download", "https://a/s"}}, "https://a/s"},
        {"none", {{"beta_download", ""}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check_result({{"version", c.version}}, site, {})["downloadUrl"], c.expected);
    }
    // An empty beta address is reported as it stands, an empty mac address as absent.
    const Json out = check_result({{"version", {{"beta_download", ""}, {"mac_download", ""}}}}, site, {});
    EXPECT_EQ(out["betaDownload"], "");
    EXPECT_TRUE(out["macDownload"].is_null());
}

TEST_F(CheckResult, ReportsWhyThisInstallationCannotUpdateItself) {
    // The launcher script stays in place, so the absent marker alone is enough to make the
    // installation unsupported.
    fs::remove(install / INSTALL_MARKER);
    const Json capability = check_result(Json::object(), site, {})["capability"];
    EXPECT_EQ(capability["supported"], false);
    EXPECT_EQ(capability["reason"], "当前不是标准安装形态（安装目录中应有 orvel-launcher 和 .orvel-install）");
    EXPECT_TRUE(capability["installPath"].is_null());
}

// Sixteen digits four times over, the 64 hex digits of a SHA-256. Rows below derive their variants
// from it: substr(1) has 63, an added "0" makes 65, and replacing the first digit keeps the length
// at 64.
const std::string HASH = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(PickPackage, NestedFormFirstThenTheFlatKeys) {
    struct Case {
        const char* name;
        Json version;
        Json expected;  // the package as JSON fields, null for none
    };
    std::string upper = HASH;
    // toupper is undefined for negative values other than EOF, hence the step through unsigned
    // char.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const Json flat = {{"linux_x86_64_zip", "https://f/p.zip"}, {"linux_x86_64_zip_sha256", HASH},
                       {"linux_x86_64_zip_size", 12}};
    // A nested entry is taken whole or not at all. The first row also shows the cleaning: spaces
    // around the address are trimmed and the capital hash comes back in small letters. A bad hash
    // or a negative size does not reject the package; it is reported with a null hash or size 0.
    const std::vector<Case> cases = {
        {"nested", {{"update", {{"linux-x86_64", {{"url", " https://n/p.zip "}, {"sha256", upper}, {"size", 5}}}}}},
         {{"url", "https://n/p.zip"}, {"sha256", HASH}, {"size", 5}}},
        {"nested without url falls back, its hash unused",
         [&] {
             Json v = flat;
             // The nested hash is well formed and its size is 9, so getting HASH and 12 back
             // proves that no field of the refused entry leaks into the flat one.
             v["update"] = {{"linux-x86_64", {{"url", "http://n/p.zip"}, {"sha256", "f" + HASH.substr(1)}, {"size", 9}}}};
             return v;
         }(),
         {{"url", "https://f/p.zip"}, {"sha256", HASH}, {"size", 12}}},
        {"http refused", {{"linux_x86_64_zip", "http://f/p.zip"}}, nullptr},
        {"scheme in capitals refused", {{"linux_x86_64_zip", "HTTPS://f/p.zip"}}, nullptr},
        {"too short", {{"linux_x86_64_zip", "https:/"}}, nullptr},
        {"no host", {{"linux_x86_64_zip", "https:///p.zip"}}, nullptr},
        {"short hash reported as null", {{"linux_x86_64_zip", "https://f/p"}, {"linux_x86_64_zip_sha256", HASH.substr(1)}},
         {{"url", "https://f/p"}, {"sha256", nullptr}, {"size", 0}}},
        {"long hash and a negative size",
         {{"linux_x86_64_zip", "https://f/p"}, {"linux_x86_64_zip_sha256", HASH + "0"}, {"linux_x86_64_zip_size", -3}},
         {{"url", "https://f/p"}, {"sha256", nullptr}, {"size", 0}}},
        {"hash with a non-hex digit", {{"linux_x86_64_zip", "https://f/p"}, {"linux_x86_64_zip_sha256", "g" + HASH.substr(1)}},
         {{"url", "https://f/p"}, {"sha256", nullptr}, {"size", 0}}},
        {"the mac package is not ours", {{"mac_arm64_zip", "https://m/p.zip"}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto package = pick_package(c.version);
        if (c.expected.is_null()) {
            EXPECT_FALSE(package);
            continue;
        }
        // An ASSERT ends the whole test, later rows included; it is needed because the next lines
        // dereference the optional.
        ASSERT_TRUE(package);
        EXPECT_EQ(package->url, c.expected["url"]);
        // Both branches are wrapped in Json so that the conditional has one type, and an absent
        // hash compares equal to the expected null.
        EXPECT_EQ(package->sha256 ? Json(*package->sha256) : Json(nullptr), c.expected["sha256"]);
        EXPECT_EQ(package->size, c.expected["size"]);
    }
}

TEST(PickPackage, LoopbackHttpOnlyWhenTheServiceIsOnLoopbackHttp) {
    // The package is on port 8080 and the test service on port 4000: the policy asks for a
    // loopback host, not for the same port.
    const Json version = {{"linux_x86_64_zip", "http://127.0.0.1:8080/p.zip"}};
    const UpdateEndpoints production;
    const UpdateEndpoints test{"http://127.0.0.1:4000/svc"};
    EXPECT_FALSE(pick_package(version, AddressPolicy::for_service(production)));
    EXPECT_TRUE(pick_package(version, AddressPolicy::for_service(test)));
    // Each address misses by one part: a foreign host, a foreign host that merely begins with the
    // loopback digits, user information before the right host, and the wrong scheme on the right
    // host.
    for (const char* other : {"http://example.com/p.zip", "http://127.0.0.1.example.com/p.zip",
                              "http://user@127.0.0.1/p.zip", "ftp://127.0.0.1/p.zip"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(pick_package({{"linux_x86_64_zip", other}}, AddressPolicy::for_service(test)));
    }
}

class HelperLog : public UpdaterFixture {};

TEST_F(HelperLog, TheLastFailLineIsHandedOverOnce) {
    // The failure is neither the last line nor tidy: an OK line follows it, the lines end in CRLF,
    // and there are extra spaces before FAIL and after the message. The time stamp, the marker and
    // the outer spaces must all be gone from the result.
    write_file(site.helper_log_path(),
               "2024-01-01 00:00:00 helper start pid=1\r\n2024-01-01 00:00:01   FAIL: 无法备份旧版本（可能无写入权限）  \r\n"
               "2024-01-01 00:00:02 OK: replaced\n");
    EXPECT_EQ(take_last_error(site.helper_log_path()), "无法备份旧版本（可能无写入权限）");
    // Taking the message empties the log but leaves the file, so the second call finds nothing. A
    // log that does not exist gives the same answer and is not created.
    EXPECT_EQ(read_file(site.helper_log_path()), "");
    EXPECT_EQ(take_last_error(site.helper_log_path()), std::nullopt);
    EXPECT_EQ(take_last_error(site.updates_root() / "missing.log"), std::nullopt);
    EXPECT_FALSE(fs::exists(site.updates_root() / "missing.log"));
}

// The helper's failure line is handed over once, but the record of the apply it belongs to keeps
// saying that this version failed, so the page does not apply it again on its own at the next start.
TEST_F(HelperLog, AFailedApplyIsRememberedForItsVersion) {
    const std::string line = "2024-01-01 00:00:01 FAIL: 写入新版本失败，已回滚";
    const std::string failure = "写入新版本失败，已回滚";
    // The record starts without an error; the first check has to move the text from the log into
    // it.
    ASSERT_TRUE(save_apply_record(site, ApplyRecord{"v1.0 beta 4", std::nullopt}));
    write_file(site.helper_log_path(), "2024-01-01 00:00:00 helper start pid=1\n" + line + "\n");
    // Every call is a complete check with its side effects on the log and the record, so calls
    // cannot be added or reordered freely.
    const auto check = [&](const char* latest) { return check_result({{"version", {{"latest", latest}}}}, site, {}); };
    const Json failed = {{"version", "v1.0 beta 4"}, {"error", failure}};

    const Json first = check("v1.0 beta 4");
    EXPECT_EQ(first["lastApplyError"], failure);
    EXPECT_EQ(first["failedApply"], failed);
    // The log is empty by now, so the error in failedApply can only come from the saved record.
    const Json second = check("v1.0 beta 4");
    EXPECT_TRUE(second["lastApplyError"].is_null());
    EXPECT_EQ(second["failedApply"], failed);
    // Preparing another version empties the workspace but keeps the record.
    clear_workspace(site);
    EXPECT_EQ(check("v1.0 beta 4")["failedApply"], failed);

    struct Case {
        const char* name;
        const char* latest;
        bool kept;
    };
    // The order counts: the first three rows need the record in place, and the last one removes
    // it. Reporting needs the same text, removal a higher number. "v1.0-beta-4" has the recorded
    // numbers 1, 0, 4 but other text, so it is not reported and the record stays. 1, 0, 3, 5 is
    // above the built-in version yet below the recorded one, and 1, 0, 5 passes it.
    for (const Case& c : {Case{"written otherwise", "v1.0-beta-4", true}, Case{"older", "v1.0 beta 3.5", true},
                          Case{"no version", "", true}, Case{"newer", "v1.0 beta 5", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(check(c.latest)["failedApply"].is_null());
        EXPECT_EQ(fs::exists(site.apply_record_path()), c.kept);
    }
    // A newer version ended the record: the failed one is new again.
    EXPECT_TRUE(check("v1.0 beta 4")["failedApply"].is_null());

    // A launcher that already is the recorded version (the apply went through after all) drops it.
    ASSERT_TRUE(save_apply_record(site, ApplyRecord{"v1.0 beta 3", line}));
    // The latest version equals the recorded one and the record already holds an error, so without
    // the comparison to the built-in version this would be reported as failed.
    EXPECT_TRUE(check("v1.0 beta 3")["failedApply"].is_null());
    EXPECT_FALSE(fs::exists(site.apply_record_path()));
    // A failure line without a record of its apply (a launcher before the record) is only handed over.
    write_file(site.helper_log_path(), line + "\n");
    const Json unrecorded = check("v1.0 beta 4");
    EXPECT_EQ(unrecorded["lastApplyError"], failure);
    EXPECT_TRUE(unrecorded["failedApply"].is_null());
}

class UpdateService : public UpdaterFixture {
protected:
    // Must be declared before `endpoints`, whose initializer asks it for its address; members are
    // initialized in declaration order.
    FakeHttpServer server;
    // The base ends in a slash while the requests arrive at /svc/api.php, so joining must not
    // double it.
    UpdateEndpoints endpoints{server.url("/svc/")};
    UpdateTimings timings;
};

TEST_F(UpdateService, AsksTheServiceAsTheProduct) {
    // The package address is plain http on loopback. It is accepted because the service is too,
    // which shows that the address policy follows from `endpoints`.
    server.serve_json("/svc/api.php?action=version",
                      {{"version", {{"latest", "v1.0 beta 4"}, {"linux_x86_64_zip", server.url("/p.zip")}}}});
    auto out = check_for_updates(site, endpoints, timings);
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_EQ((*out)["hasUpdate"], true);
    EXPECT_EQ((*out)["updatePackage"]["url"], server.url("/p.zip"));
    // One check sends one request. The size is asserted first because the next line indexes the
    // list.
    ASSERT_EQ(server.requests_to("/svc/api.php").size(), 1u);
    EXPECT_EQ(server.requests_to("/svc/api.php")[0].header("user-agent"), "Orvel-Launcher/1.0");
}

TEST_F(UpdateService, FailuresEndTheCheckAndLeaveTheHelperLog) {
    write_file(site.helper_log_path(), "FAIL: kept for the next check\n");
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string prefix;
    };
    // All rows use one server and register the same address again, so each depends on replacing
    // the answer before it.
    const std::vector<Case> cases = {
        {"status", [&] { server.serve("/svc/api.php?action=version", "{}").fail_with(503); }, "检查更新失败: HTTP 503 Service Unavailable"},
        {"not json", [&] { server.serve("/svc/api.php?action=version", "<html>"); }, "解析更新信息失败: "},
        {"no answer", [&] { server.serve("/svc/api.php?action=version", "{}").delay(std::chrono::seconds(5)); },
         "检查更新请求失败: "},
    };
    // Well below the five seconds of the delayed answer, so that row ends by timeout. The limit
    // holds for the other rows too, which must be answered within it.
    timings.check_total = std::chrono::milliseconds(500);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        auto out = check_for_updates(site, endpoints, timings);
        ASSERT_FALSE(out);
        // rfind from position 0 tests for a prefix; the detail after it comes from the parser or
        // the transport and is left open.
        EXPECT_EQ(out.error().message.rfind(c.prefix, 0), 0u) << out.error().message;
    }
    // Read after all three failures: a check without a result has nowhere to show the message, so
    // it must not use it up.
    EXPECT_EQ(read_file(site.helper_log_path()), "FAIL: kept for the next check\n");
}

}  // namespace
}  // namespace orvel::testing
