// Where each file of a CurseForge pack goes: a mod the manifest marks not required arrives switched
// off (the mods folder's ".disabled" form) for the player to switch on; only a boolean false makes a
// file optional, and a resource or shader pack, which has no switched-off form, keeps its name.
#include <gtest/gtest.h>

#include "content/modpack_files.h"
#include "content_fixture.h"

namespace orvel::testing {
namespace {

class CurseForgePackRules : public ContentFixture {};

TEST_F(CurseForgePackRules, AFileMarkedNotRequiredIsSwitchedOffWhereItIsAMod) {
    struct Case {
        const char* name;
        Json required;  // null: the manifest entry has no `required`
        std::uint64_t class_id;  // 0: the project lookup does not know the project
        std::string expected;
    };
    const Case cases[] = {
        {"optional mod", false, 6, "mods/f.jar.disabled"},
        {"required mod", true, 6, "mods/f.jar"},
        {"no required key counts as required", nullptr, 6, "mods/f.jar"},
        {"the text false is not a boolean", "false", 6, "mods/f.jar"},
        {"the number 0 is not a boolean", 0, 6, "mods/f.jar"},
        {"optional, project unknown: a mod", false, 0, "mods/f.jar.disabled"},
        {"optional resource pack keeps its name", false, 12, "resourcepacks/f.jar"},
        {"optional shader pack keeps its name", false, 6552, "shaderpacks/f.jar"},
    };
    for (const auto& c : cases) {
        Json entry{{"projectID", 70}, {"fileID", 700}};
        if (!c.required.is_null()) entry["required"] = c.required;
        const Json manifest{{"files", Json::array({entry})}};
        Json record = fakes.curseforge_file(700, "f.jar", "https://x/f.jar", "f");
        record["modId"] = 70;
        const Json lookup{{"data", Json::array({record})}};
        Json projects{{"data", Json::array()}};
        if (c.class_id != 0) projects["data"].push_back(Json{{"id", 70}, {"classId", c.class_id}});
        auto listed = content::curseforge_pack_files(manifest, lookup, projects, endpoints.content);
        ASSERT_TRUE(listed) << c.name << ": " << listed.error().message;
        ASSERT_EQ(listed->files.size(), 1u) << c.name;
        EXPECT_EQ(listed->files[0].relative.generic_string(), c.expected) << c.name;
        EXPECT_EQ(listed->files[0].name, "f.jar") << c.name << ": messages name the file as the service does";
    }
}

}  // namespace
}  // namespace orvel::testing
