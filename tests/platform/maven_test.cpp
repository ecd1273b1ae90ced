#include <gtest/gtest.h>

#include "platform/maven.h"

namespace orvel {
namespace {

TEST(MavenCoordinate, RepositoryLayoutWithAndWithoutAClassifier) {
    auto plain = MavenCoordinate::parse("net.fabricmc:fabric-loader:0.15.11");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->pieces, 3u);
    EXPECT_EQ(plain->relative_path(), "net/fabricmc/fabric-loader/0.15.11/fabric-loader-0.15.11.jar");
    auto natives = MavenCoordinate::parse("org.lwjgl:lwjgl:3.3.1:natives-linux");
    ASSERT_TRUE(natives);
    EXPECT_EQ(natives->relative_path(), "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar");
    // Pieces after the fourth are ignored; fewer than three make no coordinate.
    auto longer = MavenCoordinate::parse("a.b:c:1:x:y");
    ASSERT_TRUE(longer);
    EXPECT_EQ(longer->pieces, 5u);
    EXPECT_EQ(longer->relative_path(), "a/b/c/1/c-1.jar");
    EXPECT_FALSE(MavenCoordinate::parse("a.b:c"));
}

}  // namespace
}  // namespace orvel
