#include <gtest/gtest.h>

#include "launch/offline_identity.h"

namespace orvel::launch {
namespace {

TEST(OfflineUuid, KnownValues) {
    // Values any offline server computes for these names.
    EXPECT_EQ(offline_uuid("abc"), "3d5cec06-bd15-31fa-982f-5dac8c06f1c7");
    EXPECT_EQ(offline_uuid("Notch"), "b50ad385-829d-3141-a216-7e7d7539ba7f");
    EXPECT_EQ(offline_uuid("Steve"), "5627dd98-e6be-3c21-b8a8-e92344183641");
    EXPECT_NE(offline_uuid("steve"), offline_uuid("Steve"));
    EXPECT_NE(offline_uuid(" Steve "), offline_uuid("Steve"));  // the name is used as given
    EXPECT_EQ(offline_uuid("").size(), 36u);
}

TEST(OfflineUuid, VersionAndVariantDigits) {
    for (const char* name : {"a", "Player", "玩家", "x y", "0123456789abcdef"}) {
        auto id = offline_uuid(name);
        ASSERT_EQ(id.size(), 36u);
        EXPECT_EQ(id[14], '3') << name;
        EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << name;
    }
}

TEST(OfflineUuidInfo, SkinFromTheUnsignedFold) {
    // abc folds to a value with the top bit set: a signed remainder would pick another face.
    auto abc = offline_uuid_info("abc");
    ASSERT_TRUE(abc);
    EXPECT_EQ(to_json(*abc).dump(),
              R"({"uuid":"3d5cec06-bd15-31fa-982f-5dac8c06f1c7","skinIndex":1,"skinName":"ari","slim":true})");
    auto padded = offline_uuid_info("  Steve\t");
    auto plain = offline_uuid_info("Steve");
    ASSERT_TRUE(padded && plain);
    EXPECT_EQ(to_json(*padded), to_json(*plain));
    EXPECT_EQ(padded->uuid, offline_uuid("Steve"));
    EXPECT_LT(plain->skin_index, 18u);
    EXPECT_EQ(plain->slim, plain->skin_index < 9);
}

TEST(OfflineUuidInfo, BlankNameFails) {
    EXPECT_EQ(offline_uuid_info("   ").error().message, "玩家名不能为空");
    EXPECT_EQ(offline_uuid_info("").error().message, "玩家名不能为空");
    EXPECT_EQ(offline_uuid_info("\u3000").error().message, "玩家名不能为空");
}

}  // namespace
}  // namespace orvel::launch
