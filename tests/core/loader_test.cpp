// A loader's name is read into a Loader exactly as the services and documents write it, and written
// back the same way.
#include <gtest/gtest.h>

#include "core/loader.h"

namespace orvel {
namespace {

TEST(Loader, ReadsTheFourNamesExactlyAndNothingElse) {
    for (Loader loader : {Loader::fabric, Loader::quilt, Loader::forge, Loader::neoforge})
        EXPECT_EQ(parse_loader(loader_name(loader)), loader) << loader_name(loader);
    EXPECT_EQ(loader_name(Loader::neoforge), "neoforge");
    EXPECT_EQ(loader_name(Loader::fabric), "fabric");
    for (const char* other : {"vanilla", "none", "", "Forge", "FABRIC", " quilt", "neoforge ", "liteloader", "fabric-loader"})
        EXPECT_EQ(parse_loader(other), std::nullopt) << other;
}

}  // namespace
}  // namespace orvel
