#pragma once
// The real documents, manifests, crash logs and service answers beside the project
// (../shared/fixtures/real). A test that needs one skips on a developer's machine without them, but
// fails where ORVEL_REQUIRE_REAL_FIXTURES is set, as CI sets it: there a missing folder must not
// pass unnoticed as a skip.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace orvel::testing {

inline const std::filesystem::path REAL_FIXTURES = ORVEL_REAL_FIXTURES;

inline bool real_fixtures_required() {
    const char* value = std::getenv("ORVEL_REQUIRE_REAL_FIXTURES");
    return value != nullptr && *value != '\0' && std::string(value) != "0";
}

}  // namespace orvel::testing

// In a test body: skip (or, where required, fail) unless `fixture` exists.
#define ORVEL_NEED_REAL_FIXTURE(fixture)                                                              \
    do {                                                                                           \
        const std::filesystem::path orvel_fixture_path = (fixture);                                   \
        if (!std::filesystem::exists(orvel_fixture_path)) {                                        \
            if (::orvel::testing::real_fixtures_required())                                        \
                FAIL() << "real fixture missing: " << orvel_fixture_path.string();                 \
            GTEST_SKIP() << "no real fixture here: " << orvel_fixture_path.string();               \
        }                                                                                          \
    } while (false)
