#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "platform/endpoints.h"
#include "platform/json.h"
#include "platform/timings.h"
#include "support/temp_home.h"

namespace orvel {
namespace {

// Points ORVEL_ENDPOINTS at a file for one test.
class EndpointsFile : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("ORVEL_ENDPOINTS")) saved_ = old;
    }
    void TearDown() override {
        if (saved_) ::setenv("ORVEL_ENDPOINTS", saved_->c_str(), 1);
        else ::unsetenv("ORVEL_ENDPOINTS");
    }
    std::string use(const std::string& content) {
        auto path = dir_.write("endpoints.json", content).string();
        ::setenv("ORVEL_ENDPOINTS", path.c_str(), 1);
        return path;
    }
    testing::TempDir dir_;
    std::optional<std::string> saved_;
};

// Without the variable (or with it empty) the addresses are the production ones, and every
// production address passes the rule an override must pass: none is plain http.
TEST_F(EndpointsFile, AbsentVariableGivesProductionValues) {
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        if (value) ::setenv("ORVEL_ENDPOINTS", value, 1);
        else ::unsetenv("ORVEL_ENDPOINTS");
        auto endpoints = endpoints_from_environment();
        ASSERT_TRUE(endpoints) << endpoints.error().message;
        EXPECT_EQ(endpoints->install.libraries, "https://libraries.minecraft.net");
        EXPECT_EQ(endpoints->accounts.microsoft_login, "https://login.microsoftonline.com");
    }
    auto checked = check_addresses(production_endpoints());
    EXPECT_TRUE(checked) << checked.error().message;
}

// An override may point anywhere over https, but plain http only at this machine.
TEST_F(EndpointsFile, AnOverrideTakesHttpsAnywhereAndHttpOnlyOnLoopback) {
    struct Case {
        const char* address;
        bool accepted;
    };
    const Case cases[] = {
        {"https://login.example.org", true},
        {"HTTPS://Login.Example.org/path", true},
        {"http://127.0.0.1:41234", true},
        {"http://127.8.9.10/x", true},
        {"http://localhost:8080/api", true},
        {"http://[::1]:9/", true},
        {"http://login.example.org", false},
        {"http://10.0.0.1:80", false},
        {"http://127.0.0.1.example.org", false},
        {"http://127.0.0.1@example.org/", false},
        {"http://localhost.example.org", false},
        {"http://127.0.0.1:80x", false},
        {"http://1270.0.0.1", false},
        {"ftp://127.0.0.1", false},
        {"file:///etc/passwd", false},
        {"127.0.0.1:8080", false},
        {"", true},
    };
    for (const auto& c : cases) {
        const SortedJson file = {{"accounts", {{"microsoft_login", c.address}}}};
        SCOPED_TRACE(c.address);
        use(file.dump());
        auto endpoints = endpoints_from_environment();
        EXPECT_EQ(static_cast<bool>(endpoints), c.accepted) << c.address;
        if (endpoints) {
            EXPECT_EQ(endpoints->accounts.microsoft_login, c.address);
        } else {
            EXPECT_NE(endpoints.error().message.find("`accounts.microsoft_login` 只接受 https 地址或本机回环的 http 地址: " +
                                                     std::string(c.address)),
                      std::string::npos)
                << endpoints.error().message;
        }
    }
    // Fields that are no addresses keep taking their own kind of text.
    use(R"({"install": {"download_domain": "example.org"}, "rooms": {"archive_sha256": "ab12"}})");
    auto others = endpoints_from_environment();
    ASSERT_TRUE(others) << others.error().message;
    EXPECT_EQ(others->install.download_domain, "example.org");
}

TEST_F(EndpointsFile, SubsetOverridesAndTheRestStaysProduction) {
    use(R"({"install": {"libraries": "http://127.0.0.1:9/libs", "no_such_key": 1},
            "no_such_section": {"x": "y"}})");
    auto endpoints = endpoints_from_environment();
    ASSERT_TRUE(endpoints) << endpoints.error().message;
    EXPECT_EQ(endpoints->install.libraries, "http://127.0.0.1:9/libs");
    EXPECT_EQ(endpoints->install.fabric_meta, production_endpoints().install.fabric_meta);
    EXPECT_EQ(endpoints->install.mirror_base_1, production_endpoints().install.mirror_base_1);
}

struct BadFile {
    const char* name;
    std::optional<std::string> content;  // nullopt: the file does not exist
    const char* cause;                   // part of the message after the file name
};

class EndpointsBadFile : public EndpointsFile, public ::testing::WithParamInterface<BadFile> {};

TEST_P(EndpointsBadFile, ErrorNamesTheFileAndTheCause) {
    const auto& c = GetParam();
    std::string path;
    if (c.content) {
        path = use(*c.content);
    } else {
        path = (dir_.path() / "missing.json").string();
        ::setenv("ORVEL_ENDPOINTS", path.c_str(), 1);
    }
    auto endpoints = endpoints_from_environment();
    ASSERT_FALSE(endpoints);
    EXPECT_NE(endpoints.error().message.find(path), std::string::npos) << endpoints.error().message;
    EXPECT_NE(endpoints.error().message.find(c.cause), std::string::npos) << endpoints.error().message;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EndpointsBadFile,
    ::testing::Values(BadFile{"missing", std::nullopt, "No such file"},
                      BadFile{"not_json", std::string("{\"install\": "), "parse error"},
                      BadFile{"top_level_array", std::string("[]"), "顶层应为 JSON 对象"},
                      BadFile{"section_not_object", std::string(R"({"install": "http://x"})"), "`install`"},
                      BadFile{"wrong_value_type", std::string(R"({"install": {"libraries": 5}})"), "string"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvel
