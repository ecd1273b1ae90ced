/*
 * Checks how a Maven coordinate is split into pieces and turned into a file's relative path in a
 * repository. Each test parses literal coordinates and compares the path and some of the pieces,
 * or expects no result for a malformed one.
 */
#include <gtest/gtest.h>

#include "platform/maven.h"

namespace orvel {
namespace {

TEST(MavenCoordinate, RepositoryLayoutWithAndWithoutAClassifier) {
    auto plain = MavenCoordinate::parse("net.fabricmc:fabric-loader:0.15.11");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->pieces, 3u);
    // Dots in the group become folders, while those in the version stay as they are.
    EXPECT_EQ(plain->relative_path(), "net/fabricmc/fabric-loader/0.15.11/fabric-loader-0.15.11.jar");
    auto natives = MavenCoordinate::parse("org.lwjgl:lwjgl:3.3.1:natives-linux");
    ASSERT_TRUE(natives);
    EXPECT_EQ(natives->relative_path(), "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar");
    // Pieces after the fourth are ignored; fewer than three make no coordinate.
    auto longer = MavenCoordinate::parse("a.b:c:1:x:y");
    ASSERT_TRUE(longer);
    EXPECT_EQ(longer->pieces, 5u);
    // With five pieces the path carries neither x nor y, though the count above reports all five.
    EXPECT_EQ(longer->relative_path(), "a/b/c/1/c-1.jar");
    EXPECT_FALSE(MavenCoordinate::parse("a.b:c"));
}

// Installer profiles name mappings and archives by coordinates whose extension is no jar.
TEST(MavenCoordinate, AnExtensionAfterTheLastPieceNamesTheFile) {
    struct Case {
        const char* coordinate;
        const char* path;
    };
    // The text after the @ replaces jar as a whole, so tsrg.lzma keeps its inner dot. It may
    // follow a classifier or, as with @zip, the version directly.
    for (const Case& c : {
             Case{"net.neoforged:neoform:1.21.11-20251209.172050:mappings@tsrg.lzma",
                  "net/neoforged/neoform/1.21.11-20251209.172050/neoform-1.21.11-20251209.172050-mappings.tsrg.lzma"},
             Case{"net.minecraft:client:1.21.11:mappings@txt", "net/minecraft/client/1.21.11/client-1.21.11-mappings.txt"},
             Case{"de.oceanlabs.mcp:mcp_config:1.17.1-20210706.113038@zip",
                  "de/oceanlabs/mcp/mcp_config/1.17.1-20210706.113038/mcp_config-1.17.1-20210706.113038.zip"},
             Case{"net.minecraftforge:forge:1.12.2-14.23.5.2860@jar",
                  "net/minecraftforge/forge/1.12.2-14.23.5.2860/forge-1.12.2-14.23.5.2860.jar"},
         }) {
        auto parsed = MavenCoordinate::parse(c.coordinate);
        ASSERT_TRUE(parsed) << c.coordinate;
        EXPECT_EQ(parsed->relative_path(), c.path) << c.coordinate;
    }
    auto mappings = MavenCoordinate::parse("net.minecraft:client:1.21.11:mappings@txt");
    EXPECT_EQ(mappings->classifier, "mappings");
    EXPECT_EQ(mappings->pieces, 4u);
    // An '@' inside an earlier piece is part of that piece; one that names nothing makes no coordinate.
    EXPECT_EQ(MavenCoordinate::parse("a@b:c:1")->relative_path(), "a@b/c/1/c-1.jar");
    EXPECT_FALSE(MavenCoordinate::parse("a.b:c:1@"));
    // The extension does not count as a piece: a.b and c are only two.
    EXPECT_FALSE(MavenCoordinate::parse("a.b:c@zip"));
}

}  // namespace
}  // namespace orvel
