// Mod ids read as the loaders read them, from jars shaped like released ones and built here: a Fabric
// mod whose description holds raw line breaks, a Forge mod for 1.12 with only mcmod.info, mods.toml
// with quoted keys and spaced headers; and a newer release of each replacing the older file.
#include <gtest/gtest.h>

#include "content/mod_identity.h"
#include "content/mod_install.h"
#include "content_fixture.h"
#include "support/zip_builder.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;
using Ids = std::set<std::string>;

// fabric.mod.json as released mods write it: the description broken over lines and indented with a
// tab inside the string, which Fabric's own reader takes.
std::string fabric_mod_json(const std::string& id, const std::string& version) {
    return "{\n  \"schemaVersion\": 1,\n  \"id\": \"" + id + "\",\n  \"version\": \"" + version +
           "\",\n  \"name\": \"Mod Menu\",\n  \"description\": \"Adds a mod menu to view the list of mods you have installed.\n"
           "\tSupports \\\"config\\\" screens.\r\n\",\n  \"authors\": [\"Prospector\"],\n"
           "  \"contact\": {\"sources\": \"https://example.org/modmenu\"},\n  \"license\": \"MIT\",\n"
           "  \"icon\": \"assets/modmenu/icon.png\",\n  \"environment\": \"client\",\n"
           "  \"entrypoints\": {\"client\": [\"com.terraformersmc.modmenu.ModMenu\"]},\n"
           "  \"mixins\": [\"modmenu.mixins.json\"],\n  \"depends\": {\"fabricloader\": \">=0.15.0\", \"minecraft\": \">=1.20.1\"}\n}\n";
}

std::string fabric_jar(const std::string& id, const std::string& version) {
    return ZipBuilder()
        .add("fabric.mod.json", fabric_mod_json(id, version))
        .add("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n")
        .add("com/terraformersmc/" + id + "/ModMenu.class", "class " + version)
        .bytes();
}

// A mod for Forge 1.12: its ids only in mcmod.info at the jar's root, here in the bare list form with
// a description over two lines, as the mods of that time wrote it.
std::string mcmod_info_list(const std::string& id, const std::string& version) {
    return "[\n{\n  \"modid\": \"" + id + "\",\n  \"name\": \"Just Enough Items\",\n  \"description\": \"JEI is an item and recipe viewing mod.\n"
           "Press R on an item.\",\n  \"version\": \"" + version +
           "\",\n  \"mcversion\": \"1.12.2\",\n  \"url\": \"\",\n  \"authorList\": [\"mezz\"],\n  \"logoFile\": \"\",\n"
           "  \"dependencies\": []\n}\n]\n";
}

std::string legacy_forge_jar(const std::string& id, const std::string& version) {
    return ZipBuilder()
        .add("mcmod.info", mcmod_info_list(id, version))
        .add("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\nFMLAT: " + id + "_at.cfg\n")
        .add("mezz/" + id + "/JustEnoughItems.class", "class " + version)
        .bytes();
}

// mods.toml with quoted keys, spaced headers, a comment naming a multi-line string's quotes and a
// multi-line description whose lines look like a header and a key.
std::string quoted_mods_toml(const std::string& id, const std::string& version) {
    return "modLoader = \"javafml\"\nloaderVersion = \"[47,)\"\nlicense = \"MIT\"\n# the description uses ''' quotes\n\n[[ mods ]]\n\"modId\" = \"" + id +
           "\" # the id\n'version' = \"" + version + "\"\ndescription = '''\nA mod.\n[[mods]]\nmodId = \"notamod\"\n'''\n\n"
           "[[ \"dependencies\"." + id + " ]]\n    \"modId\" = \"forge\"\n    mandatory = true\n";
}

TEST(ModIdentity, RawControlsInsideStringsAreEscapedAndNothingElse) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"line breaks and a tab in a string", "{\"d\": \"a\nb\r\n\tc\"}", R"({"d": "a\nb\r\n\tc"})"},
        {"other controls as \\u escapes", std::string("[\"a\x01\x1f\"]"), R"(["a\u0001\u001f"])"},
        {"line breaks between members stay", "{\n\"a\":\n1}", "{\n\"a\":\n1}"},
        {"an escaped quote keeps the string open", "[\"say \\\"hi\n\\\"\"]", R"(["say \"hi\n\""])"},
        {"an escaped backslash closes it", "[\"c:\\\\\",\n\"x\"]", "[\"c:\\\\\",\n\"x\"]"},
        {"a control outside strings stays", std::string("[1,\x01 2]"), std::string("[1,\x01 2]")},
        {"an unclosed string is escaped to the end", "[\"a\nb", R"(["a\nb)"},
    };
    for (const auto& c : cases) EXPECT_EQ(content::escape_raw_controls(c.text), c.expected) << c.name;
    EXPECT_FALSE(parse_json(content::escape_raw_controls(std::string("[1,\x01 2]")))) << "what is no JSON stays no JSON";
    EXPECT_EQ(parse_json(content::escape_raw_controls(fabric_mod_json("modmenu", "9.0.0")))->at("id"), "modmenu");
}

TEST(ModIdentity, JarsAreRecognisedAsTheirLoadersReadThem) {
    TempDir dir;
    const auto jar = [&](const std::string& name, const std::string& bytes) {
        write_file(dir.path() / name, bytes);
        return dir.path() / name;
    };
    const std::string v2_info = "{\"modListVersion\": 2, \"modList\": [{\"modid\": \"buildcraftcore\", \"description\": \"Pipes\n"
                                "and engines\"}, {\"modid\": \"buildcraftlib\"}, {\"name\": \"no id\"}]}";
    struct Case {
        const char* name;
        std::string bytes;
        Ids expected;
    };
    const Case cases[] = {
        {"fabric.mod.json with a line break in its description", fabric_jar("modmenu", "7.2.2"), {"modmenu"}},
        {"quilt.mod.json with one too",
         ZipBuilder().add("quilt.mod.json", "{\"schema_version\": 1, \"quilt_loader\": {\"group\": \"org.example\", \"id\": \"qmod\","
                                            " \"metadata\": {\"description\": \"two\nlines\"}}}").bytes(),
         {"qmod"}},
        {"mcmod.info, the list form", legacy_forge_jar("jei", "4.16.1.301"), {"jei"}},
        {"mcmod.info, the modList form", ZipBuilder().add("mcmod.info", v2_info).bytes(), {"buildcraftcore", "buildcraftlib"}},
        {"mods.toml with quoted keys and spaced headers", ZipBuilder().add("META-INF/mods.toml", quoted_mods_toml("create", "0.5.1")).bytes(),
         {"create"}},
        {"mcmod.info that is no JSON", ZipBuilder().add("mcmod.info", "modid=jei").bytes(), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(content::mod_ids_in_jar(jar("mod.jar", c.bytes)), c.expected) << c.name;
}

class ModIdentityInstall : public ContentFixture {
protected:
    std::filesystem::path mods(const std::string& version) const { return version_dir(version) / "mods"; }

    // Installs `fresh` as project `id`'s only file and answers the mods folder's names afterwards.
    std::vector<std::string> install_release(const std::string& version, const std::string& id, const std::string& file,
                                             const std::string& fresh) {
        fakes.modrinth_versions(id, Json::array({fakes.modrinth_version(file, fakes.host_file("/cdn/" + file, fresh), fresh)}));
        auto got = content::install_mod(services(), id, version, "modrinth");
        EXPECT_TRUE(got) << file << ": " << (got ? "" : got.error().message);
        return names_in(mods(version));
    }
};

TEST_F(ModIdentityInstall, ANewerReleaseOfEachShapeReplacesTheOlderFile) {
    install_version("Fabric 1.20.1", "fabric", "1.20.1");
    install_version("Forge 1.12.2", "forge", "1.12.2");
    install_version("Forge 1.20.1", "forge", "1.20.1");
    struct Case {
        const char* version;
        std::string older_name, older, newer_name, newer;
    };
    const Case cases[] = {
        {"Fabric 1.20.1", "modmenu-7.2.2.jar", fabric_jar("modmenu", "7.2.2"), "modmenu-9.0.0.jar", fabric_jar("modmenu", "9.0.0")},
        {"Forge 1.12.2", "jei_1.12.2-4.15.0.293.jar", legacy_forge_jar("jei", "4.15.0.293"), "jei_1.12.2-4.16.1.301.jar",
         legacy_forge_jar("jei", "4.16.1.301")},
        {"Forge 1.20.1", "create-1.20.1-0.5.1.f.jar", ZipBuilder().add("META-INF/mods.toml", quoted_mods_toml("create", "0.5.1.f")).bytes(),
         "create-1.20.1-0.5.1.j.jar", ZipBuilder().add("META-INF/mods.toml", quoted_mods_toml("create", "0.5.1.j")).bytes()},
    };
    int project = 0;
    for (const auto& c : cases) {
        write_file(mods(c.version) / c.older_name, c.older);
        EXPECT_EQ(install_release(c.version, "P" + std::to_string(++project), c.newer_name, c.newer),
                  std::vector<std::string>{c.newer_name})
            << c.version;
        EXPECT_EQ(read_file(mods(c.version) / c.newer_name), c.newer) << c.version;
    }
}

}  // namespace
}  // namespace orvel::testing
