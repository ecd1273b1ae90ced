#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "platform/endpoints.h"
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

TEST_F(EndpointsFile, AbsentVariableGivesProductionValues) {
    ::unsetenv("ORVEL_ENDPOINTS");
    auto endpoints = endpoints_from_environment();
    ASSERT_TRUE(endpoints) << endpoints.error().message;
    EXPECT_EQ(endpoints->install.libraries, production_endpoints().install.libraries);
    EXPECT_EQ(production_endpoints().install.libraries, "https://libraries.minecraft.net");
    EXPECT_EQ(production_timings().core.opener_limit, Timings{}.core.opener_limit);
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
