// Version texts as folder names, and emptying the workspace before a fresh download.
#include <gtest/gtest.h>

#include "support/case_name.h"
#include "support/temp_home.h"
#include "updater/workspace.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;
using updater::safe_version;

// Checks how a version text becomes a folder below the updates root and how that root is emptied.
// safe_version turns the text into a single path component, workdir_for appends it to the root,
// and clear_workspace removes what such folders leave behind. The tests that need a site give it
// no executable lookup, since these operations work from the data folder alone.
struct VersionCase {
    const char* name;
    std::string input, expected;
};

class SafeVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(SafeVersion, NeverYieldsASeparatorOrADotName) { EXPECT_EQ(safe_version(GetParam().input), GetParam().expected); }

// Replacement goes by character, not by byte: the two Chinese characters take six bytes in UTF-8
// but give two underscores. Trimming comes before the dots check, so " ... " becomes "..." and
// then empty, while ". ." is an ordinary name. In "../x" the replaced slash already makes the dots
// harmless.
INSTANTIATE_TEST_SUITE_P(
    Cases, SafeVersion,
    ::testing::Values(VersionCase{"kept as is", "v1.0 beta 4", "v1.0 beta 4"},
                      VersionCase{"slash and colon", "v1/2:3", "v1_2_3"},
                      VersionCase{"backslash", "a\\b", "a_b"},
                      VersionCase{"one underscore per character", "版本 2", "__ 2"},
                      VersionCase{"spaces trimmed", "  2.0  ", "2.0"},
                      VersionCase{"dot dot", "..", ""},
                      VersionCase{"dots trimmed to dots", " ... ", ""},
                      VersionCase{"dots with a space stay", ". .", ". ."},
                      VersionCase{"parent then name", "../x", ".._x"},
                      VersionCase{"empty", "", ""}),
    [](const auto& info) { return sanitize(info.param.name); });

TEST(ClearWorkspace, KeepsTheScriptAndTheLogAndRemovesEverythingElse) {
    TempDir root;
    const updater::UpdateSite site{root.path(), nullptr};
    const fs::path updates = site.updates_root();
    write_file(updates / "v1" / "package.zip", "zip");
    write_file(updates / "stray.tmp", "x");
    write_file(updates / "apply.sh", "#!/bin/sh\n");
    write_file(updates / "last-apply.log", "line\n");
    // A link to a folder outside the workspace goes as a link; the folder it names stays whole.
    write_file(root.path() / "outside" / "keep.txt", "keep");
    fs::create_directory_symlink(root.path() / "outside", updates / "linked");

    updater::clear_workspace(site);

    EXPECT_FALSE(fs::exists(updates / "v1"));
    EXPECT_FALSE(fs::exists(updates / "stray.tmp"));
    // symlink_status looks at the link itself. Plain exists follows it and would also report false
    // for a link left dangling.
    EXPECT_FALSE(fs::exists(fs::symlink_status(updates / "linked")));
    EXPECT_EQ(read_file(updates / "apply.sh"), "#!/bin/sh\n");
    EXPECT_EQ(read_file(updates / "last-apply.log"), "line\n");
    EXPECT_EQ(read_file(root.path() / "outside" / "keep.txt"), "keep");
}

TEST(WorkdirFor, CleansTheVersionItself) {
    const updater::UpdateSite site{"/data", nullptr};
    EXPECT_EQ(site.workdir_for("v2/x"), fs::path("/data/updates/v2_x"));
    // A version that cleans to nothing gets the updates root itself. Paths compare by element, so
    // a trailing slash from appending an empty name would fail here.
    EXPECT_EQ(site.workdir_for(".."), fs::path("/data/updates"));
}

}  // namespace
}  // namespace orvel::testing
