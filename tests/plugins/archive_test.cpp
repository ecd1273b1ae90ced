// Unpacking a zipped plugin: an entry name that would leave the folder refuses the archive, links never
// come out, a failure leaves nothing, and an existing folder is replaced only when it is the archive's own
// untouched copy.
#include "plugin_fixture.h"
#include "plugins/unpacked_folder.h"
#include "plugins/zip_unpack.h"

namespace orvel::plugins::testing {
namespace {

using orvel::testing::ZipBuilder;
using orvel::testing::ZipMethod;

// Every file and folder below `folder`, as "path" (files) and "path/" (folders); links as "path@".
std::vector<std::string> tree_of(const fs::path& folder) {
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const auto rel = it->path().lexically_relative(folder).generic_string();
        if (rel == UNPACK_MARKER) continue;
        if (it->is_symlink()) out.push_back(rel + "@");
        else out.push_back(it->is_directory() ? rel + "/" : rel);
    }
    std::sort(out.begin(), out.end());
    return out;
}

class Unpack : public PluginFixture {};

TEST_F(Unpack, BackslashesSeparateAndLinksNeverComeOut) {
    const auto archive = zip_plugin("p", ZipBuilder()
                                             .add("main.tezli", "name: 'p'\n")
                                             .add("./b//c.txt", "2", ZipMethod::stored)
                                             .add("d\\e.txt", "3", ZipMethod::bzip2)
                                             .add("z.txt", "4", ZipMethod::zstd)
                                             .add_symlink("escape", "/etc")
                                             .add_symlink("up", "..")
                                             .add_dir("empty"));
    ASSERT_TRUE(extract_plugin(archive, root / "p"));
    EXPECT_EQ(tree_of(root / "p"), (std::vector<std::string>{"b/", "b/c.txt", "d/", "d/e.txt", "empty/", "main.tezli", "z.txt"}));
    EXPECT_EQ(read_file(root / "p" / "d" / "e.txt"), "3");
}

TEST_F(Unpack, FailuresLeaveNothingBehind) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* error_start;
    };
    std::vector<Case> cases = {
        {"missing", [](const fs::path&) {}, "打开插件包失败: "},
        {"not a zip", [](const fs::path& p) { write_file(p, "plain text, no archive"); }, "解析插件包失败: "},
        {"truncated",
         [](const fs::path& p) {
             ZipBuilder().add("main.tezli", "x").add("big.bin", std::string(100000, 'q'), ZipMethod::stored).write(p);
             fs::resize_file(p, 50000);
         },
         ""},
    };
    // A name that would leave the folder refuses the archive, as every other reader of archives does.
    for (const std::string& name : {std::string("../a.txt"), std::string("/b/c.txt"), std::string("..\\..\\h"),
                                    std::string("C:/x"), std::string("../"), std::string("..")}) {
        cases.push_back({"unsafe entry name",
                         [name](const fs::path& p) { ZipBuilder().add("main.tezli", "x").add(name, "y").write(p); },
                         "解析插件包失败: 条目路径不安全: "});
    }
    for (const auto& c : cases) {
        const fs::path archive = root / "case.tplugin";
        fs::remove(archive);
        c.make(archive);
        auto unpacked = extract_plugin(archive, root / "case");
        ASSERT_FALSE(unpacked) << c.name;
        EXPECT_TRUE(unpacked.error().message.starts_with(c.error_start)) << c.name << ": " << unpacked.error().message;
        const auto only_archive = fs::exists(archive) ? std::vector<std::string>{"case.tplugin"} : std::vector<std::string>{};
        EXPECT_EQ(tree_of(root), only_archive) << c.name;
    }
}

TEST_F(Unpack, AnArchiveThatInflatesPastTheLimitIsRefused) {
    const auto archive = zip_plugin("bomb", ZipBuilder().add("main.tezli", "x").add("zeros", std::string(3 << 20, '\0')));
    EXPECT_LT(fs::file_size(archive), 64u << 10);
    auto unpacked = extract_plugin(archive, root / "bomb", UnpackLimits{.max_bytes = 1 << 20, .max_entries = 100});
    ASSERT_FALSE(unpacked);
    EXPECT_EQ(unpacked.error().message, "插件包过大: 解压后超过 1 MiB");
    EXPECT_FALSE(fs::exists(root / "bomb"));

    ZipBuilder many;
    for (int i = 0; i < 20; ++i) many.add("f" + std::to_string(i), "");
    auto crowded = extract_plugin(zip_plugin("many", many), root / "many", UnpackLimits{.max_bytes = 1 << 20, .max_entries = 10});
    ASSERT_FALSE(crowded);
    EXPECT_EQ(crowded.error().message, "插件包过大: 超过 10 个条目");
}

TEST_F(Unpack, OnlyTheArchivesOwnUntouchedFolderIsReplaced) {
    const auto archive = zip_plugin("p", ZipBuilder().add("main.tezli", "name: 'one'\n").add("sub/data.txt", "d"));
    ASSERT_TRUE(extract_plugin(archive, root / "p"));
    // Unchanged since it was unpacked: a newer archive replaces it whole.
    zip_plugin("p", ZipBuilder().add("main.tezli", "name: 'two'\n"));
    ASSERT_TRUE(extract_plugin(archive, root / "p"));
    EXPECT_EQ(tree_of(root / "p"), std::vector<std::string>{"main.tezli"});
    EXPECT_EQ(read_file(root / "p" / "main.tezli"), "name: 'two'\n");

    struct Case {
        const char* name;
        std::function<void(const fs::path&)> touch;
    };
    const std::vector<Case> edits = {
        {"a file changed", [](const fs::path& d) { write_file(d / "main.tezli", "name: 'mine'\n"); }},
        {"a file added", [](const fs::path& d) { write_file(d / "notes.txt", "keep me"); }},
        {"a file removed", [](const fs::path& d) { fs::remove(d / "main.tezli"); }},
        {"a folder added", [](const fs::path& d) { fs::create_directory(d / "saves"); }},
        {"the record names another archive",
         [](const fs::path& d) {
             auto text = read_file(d / UNPACK_MARKER);
             text.replace(text.find("p.tplugin"), 9, "q.tplugin");
             write_file(d / UNPACK_MARKER, text);
         }},
        {"no record at all (made by hand)", [](const fs::path& d) { fs::remove(d / UNPACK_MARKER); }},
    };
    for (const auto& edit : edits) {
        fs::remove_all(root / "p");
        ASSERT_TRUE(extract_plugin(archive, root / "p")) << edit.name;
        edit.touch(root / "p");
        const auto before = tree_of(root / "p");
        auto replaced = extract_plugin(archive, root / "p");
        ASSERT_FALSE(replaced) << edit.name;
        EXPECT_EQ(replaced.error().message, "插件目录 p 不是由该插件包解压的或已被修改，保留不动") << edit.name;
        EXPECT_EQ(tree_of(root / "p"), before) << edit.name;
    }
}

// Through the scan: a folder without main.tezli beside an archive of its name is replaced only when
// the archive made it.
TEST_F(Unpack, ARescanKeepsAHandMadeFolder) {
    write_file(root / "p" / "world.dat", "precious");
    zip_plugin("p", ZipBuilder().add("main.tezli", "name: 'p'\n"));
    EXPECT_TRUE(listed_ids().empty());
    EXPECT_EQ(read_file(root / "p" / "world.dat"), "precious");
}

}  // namespace
}  // namespace orvel::plugins::testing
