// The one guard for names and relative paths from outside: every rule, in both readings of a
// backslash, and containment through links.
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/safe_path.h"
#include "support/case_name.h"
#include "support/temp_home.h"

namespace orvel::files {
namespace {

using orvel::testing::TempDir;

// Checks the text rules and folder containment separately. A table puts one text through
// name_fault, is_plain_name and relative_path under both backslash readings and needs no files.
// is_within runs against real folders and links in a TempDir, since its answer depends on where
// links lead. lexically_below, components and last_component get paths that need not exist, so
// their expectations follow from the text alone.
constexpr auto SEPARATES = Backslash::separates;
constexpr auto ORDINARY = Backslash::ordinary;

// One text read both ways: as a name (the rule it breaks, none for a plain name) and as a relative
// path (the path it gives, none when refused), each with a backslash separating and as a character.
struct GuardCase {
    const char* label;
    std::string text;
    // Empty means no rule is broken. A text that breaks several reports one fault: "a\n/b" gives
    // separator, not control.
    std::optional<NameFault> name_separating;
    std::optional<NameFault> name_ordinary;
    // Empty means refused, so a text can be a good name and still no path: "c:x" has no name
    // fault, yet relative_path turns it down.
    std::optional<std::string> path_separating;
    std::optional<std::string> path_ordinary;
};

class Guard : public ::testing::TestWithParam<GuardCase> {};

TEST_P(Guard, ReadsTheTextAsANameAndAsARelativePath) {
    const GuardCase& c = GetParam();
    EXPECT_EQ(name_fault(c.text, SEPARATES), c.name_separating);
    EXPECT_EQ(name_fault(c.text, ORDINARY), c.name_ordinary);
    EXPECT_EQ(is_plain_name(c.text), !c.name_separating);  // a backslash separates unless said otherwise
    // Compared as text so that the exact spelling counts; fs::path equality goes by component and
    // would let a//b pass for a/b.
    auto as_path = [](const std::optional<fs::path>& path) -> std::optional<std::string> {
        if (!path) return std::nullopt;
        return path->generic_string();
    };
    EXPECT_EQ(as_path(relative_path(c.text, SEPARATES)), c.path_separating);
    EXPECT_EQ(as_path(relative_path(c.text, ORDINARY)), c.path_ordinary);
}

using F = NameFault;
// The length is given because the constructor from a plain literal would stop at the NUL and leave
// just "a".
const std::string NUL_INSIDE("a\0b", 3);

// relative_path drops empty and single-dot parts but refuses a ".." part instead of resolving it:
// "a\..\x" with separating backslashes would resolve to x, still inside, and is refused all the
// same. With ordinary backslashes the same text is one component and is kept whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, Guard,
    ::testing::Values(
        GuardCase{"plain", "1.20.1-forge-47.2.0", {}, {}, "1.20.1-forge-47.2.0", "1.20.1-forge-47.2.0"},
        GuardCase{"unicode", "我的世界 整合包", {}, {}, "我的世界 整合包", "我的世界 整合包"},
        GuardCase{"leading dot", ".hidden", {}, {}, ".hidden", ".hidden"},
        GuardCase{"dots inside a name", "cool..mod.jar", {}, {}, "cool..mod.jar", "cool..mod.jar"},
        GuardCase{"dots inside a component", "config/a..b.toml", F::separator, F::separator, "config/a..b.toml",
                  "config/a..b.toml"},
        GuardCase{"name ending in dots", "Pack..", {}, {}, "Pack..", "Pack.."},
        GuardCase{"empty", "", F::empty, F::empty, std::nullopt, std::nullopt},
        GuardCase{"dot", ".", F::dot, F::dot, std::nullopt, std::nullopt},
        GuardCase{"dot dot", "..", F::dot_dot, F::dot_dot, std::nullopt, std::nullopt},
        GuardCase{"dot parts dropped", "./a/./b//c/", F::separator, F::separator, "a/b/c", "a/b/c"},
        GuardCase{"climbing out", "../x", F::separator, F::separator, std::nullopt, std::nullopt},
        GuardCase{"climbing out later", "a/../../x", F::separator, F::separator, std::nullopt, std::nullopt},
        GuardCase{"leading slash", "/etc/passwd", F::separator, F::separator, std::nullopt, std::nullopt},
        GuardCase{"drive letter", "C:/x", F::separator, F::separator, std::nullopt, std::nullopt},
        GuardCase{"drive relative", "c:x", {}, {}, std::nullopt, std::nullopt},
        GuardCase{"colon later", "a/b:c", F::separator, F::separator, "a/b:c", "a/b:c"},
        GuardCase{"backslash", "a\\b", F::separator, {}, "a/b", "a\\b"},
        GuardCase{"leading backslash", "\\x", F::separator, {}, std::nullopt, "\\x"},
        GuardCase{"climbing with backslashes", "a\\..\\x", F::separator, {}, std::nullopt, "a\\..\\x"},
        GuardCase{"nul", NUL_INSIDE, F::control, F::control, std::nullopt, std::nullopt},
        GuardCase{"nul in a later component", "a/" + NUL_INSIDE, F::separator, F::separator, std::nullopt, std::nullopt},
        GuardCase{"newline", "a\nb", F::control, F::control, std::nullopt, std::nullopt},
        GuardCase{"tab", "a\tb", F::control, F::control, std::nullopt, std::nullopt},
        GuardCase{"delete", "a\x7f", F::control, F::control, std::nullopt, std::nullopt},
        GuardCase{"a separator wins over a control character", "a\n/b", F::separator, F::separator, std::nullopt,
                  std::nullopt}),
    [](const auto& info) { return orvel::testing::sanitize(info.param.label); });

TEST(IsWithin, ResolvesLinksAndComparesWholeComponents) {
    TempDir dir;
    auto root = dir.path() / "game";
    fs::create_directories(root / "mods");
    // Shares its first letters with game, so a comparison of raw strings would take gamer/x for
    // something inside game.
    fs::create_directories(dir.path() / "gamer");
    fs::create_directories(dir.path() / "outside");
    fs::create_directory_symlink(dir.path() / "outside", root / "escape");
    fs::create_directory_symlink(root / "mods", dir.path() / "link-to-mods");
    fs::create_directory_symlink(root, root / "self");

    EXPECT_TRUE(is_within(root, root / "mods" / "a.jar"));
    // Nothing below the root exists on this path, so containment can be asked about a file before
    // it is created.
    EXPECT_TRUE(is_within(root, root / "not" / "yet" / "there"));
    EXPECT_TRUE(is_within(root, root));
    EXPECT_TRUE(is_within(root, root / "self"));  // the folder itself, as callers that refuse it test
    EXPECT_TRUE(is_within(root, root / "mods" / ".." / "mods"));
    EXPECT_TRUE(is_within(root, dir.path() / "link-to-mods" / "a.jar"));
    EXPECT_TRUE(is_within(root.string() + "/", root / "mods"));

    EXPECT_FALSE(is_within(root, root / "escape" / "file"));  // a link out
    EXPECT_FALSE(is_within(root, root / "escape"));
    EXPECT_FALSE(is_within(root, root / ".." / "outside"));
    EXPECT_FALSE(is_within(root, dir.path() / "gamer" / "x"));  // a name that merely starts the same
    EXPECT_FALSE(is_within(root / "mods", root));
}

TEST(SafePath, APlaceBelowAFolderReadFromTheTextsAlone) {
    using files::lexically_below;
    EXPECT_EQ(lexically_below("/h/app", "/h/app/bg.png"), fs::path("bg.png"));
    EXPECT_EQ(lexically_below("/h/app/", "/h/app/./games//mc"), fs::path("games/mc"));
    // The folder itself answers ".", which a caller must tell apart from the nullopt that means
    // outside.
    EXPECT_EQ(lexically_below("/h/app", "/h/app"), fs::path("."));
    EXPECT_EQ(lexically_below("/h/app", "/h/app/..cache/x"), fs::path("..cache/x"));  // a name, no step up
    // "gone/.." cancels out by text, with no look at whether gone exists or is a link.
    EXPECT_EQ(lexically_below("/h/app", "/h/gone/../app/x"), fs::path("x"));
    // The first path steps up to /h/x, the second only shares leading letters, and the last is
    // relative, so it has no place below an absolute folder.
    for (const char* outside : {"/h/app/../x", "/h/app2/x", "/h", "/elsewhere", "h/app/x"})
        EXPECT_EQ(lexically_below("/h/app", outside), std::nullopt) << outside;
}

TEST(SafePath, ComponentsAndTheLastNameAsAFileSystemReadsThem) {
    using files::components;
    using files::last_component;
    EXPECT_EQ(components("a//b/./c/"), components("a/b/c"));
    EXPECT_EQ(components("/a/./b"), (std::vector<fs::path>{"/", "a", "b"}));
    EXPECT_EQ(last_component("a/b/"), fs::path("b"));
    EXPECT_EQ(last_component("a/b/."), fs::path("b"));
    EXPECT_EQ(last_component("/music/Album"), fs::path("Album"));
    // A path ending in ".." names its target only through the parent, and a root or nothing but
    // dots leaves no name either.
    for (const char* none : {"a/..", "/", "", ".", "./"}) EXPECT_FALSE(last_component(none)) << none;
    EXPECT_TRUE(files::is_dot_name("."));
    EXPECT_TRUE(files::is_dot_name(".."));
    EXPECT_FALSE(files::is_dot_name("..."));
    EXPECT_FALSE(files::is_dot_name(".hidden"));
}

}  // namespace
}  // namespace orvel::files
