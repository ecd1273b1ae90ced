// Modpack archives: which format a pack is and what it holds (from real indexes and manifests
// packed here), archives that are not packs, and copying the overrides without ever writing through
// a link or outside the destination.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "content/modpack_archive.h"
#include "content_fixture.h"
#include "platform/text.h"
#include "support/real_fixtures.h"
#include "support/zip_builder.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;
using content::parse_modpack_index;

class PackArchive : public ::testing::Test {
protected:
    TempDir dir;
    fs::path pack(const ZipBuilder& zip, const std::string& name = "pack.mrpack") { return zip.write(dir.path() / name); }
    content::ModpackInfo summary(const ZipBuilder& zip) {
        auto got = parse_modpack_index(pack(zip));
        EXPECT_TRUE(got) << got.error().message;
        return got ? *got : content::ModpackInfo{};
    }
    std::string real_text(const std::string& relative) { return dump_compact(real_answer(relative)); }
};

TEST_F(PackArchive, RealIndexesAreSummarised) {
    ORVEL_NEED_REAL_FIXTURE(REAL_FIXTURES / "3-modpacks");
    auto modrinth = summary(ZipBuilder().add("modrinth.index.json", real_text("3-modpacks/mrpack-fabric-128mbpack/modrinth.index.json")));
    EXPECT_EQ(content::to_json(modrinth).dump(),
              R"({"format":"modrinth","name":"The 128MB Pack","mcVersion":"1.20.2","loader":"fabric","loaderVersion":"0.14.24","fileCount":8})");
    auto curseforge = summary(ZipBuilder().add(
        "manifest.json", real_text("3-modpacks/curseforge-forge-1.12.2-enigmatica2expert/manifest.json"), ZipMethod::zstd));
    EXPECT_EQ(content::to_json(curseforge).dump(),
              R"({"format":"curseforge","name":"Enigmatica 2 Expert Unoffical","mcVersion":"1.12.2","loader":"forge","loaderVersion":"14.23.5.2860","fileCount":249})");
}

TEST_F(PackArchive, SummariesFollowTheirRules) {
    struct Case {
        const char* name;
        std::string entry;
        Json index;
        std::string expected;  // name|mcVersion|loader|loaderVersion|fileCount
    };
    const Case cases[] = {
        {"fabric before forge", "modrinth.index.json",
         {{"name", "P"}, {"dependencies", {{"minecraft", "1.20.1"}, {"forge", "47"}, {"fabric-loader", "0.15"}}}},
         "P|1.20.1|fabric|0.15|0"},
        {"a loader that is a number does not count", "modrinth.index.json",
         {{"name", 5}, {"dependencies", {{"forge", 47}}}, {"files", {{"path", "a"}}}}, "未命名整合包||||0"},
        {"an empty name stays empty", "modrinth.index.json", {{"name", ""}, {"files", Json::array({1, 2})}}, "||||2"},
        {"the primary entry, not the first usable one", "manifest.json",
         {{"minecraft",
           {{"version", "1.20.1"},
            {"modLoaders", Json::array({Json{{"id", "forge"}}, Json{{"id", "liteloader-1.12"}}, Json{{"id", "forge-47.1.0"}, {"primary", false}},
                                        Json{{"id", "fabric-0.15.11"}, {"primary", true}}})}}}},
         "未命名整合包|1.20.1|fabric|0.15.11|0"},
        {"none marked: the first known one", "manifest.json",
         {{"minecraft", {{"modLoaders", Json::array({Json{{"id", "liteloader-1.12"}, {"primary", true}}, Json{{"id", "forge-14.23.5.2860"}},
                                                     Json{{"id", "fabric-0.15.11"}, {"primary", "true"}}})}}}},
         "未命名整合包||forge|14.23.5.2860|0"},
        {"loader names in any case, the rest as written", "manifest.json",
         {{"minecraft", {{"modLoaders", Json::array({Json{{"id", "NeoForge-20.4.80-beta"}}})}}}, {"files", Json::object()}},
         "未命名整合包||neoforge|20.4.80-beta|0"},
        {"no minecraft object", "manifest.json", {{"name", "M"}}, "M||||0"},
    };
    for (const auto& c : cases) {
        auto info = summary(ZipBuilder().add(c.entry, dump_compact(c.index)));
        const std::string_view loader = info.loader ? loader_name(*info.loader) : "";
        EXPECT_EQ(fmt::format("{}|{}|{}|{}|{}", info.name, info.mc_version, loader, info.loader_version, info.file_count),
                  c.expected)
            << c.name;
    }
    // Both index files: a Modrinth pack, whatever the manifest holds.
    auto both = summary(ZipBuilder().add("manifest.json", "not json").add("modrinth.index.json", R"({"name":"M"})"));
    EXPECT_EQ(both.format, "modrinth");
}

TEST_F(PackArchive, WhatIsNotAPackSaysWhy) {
    write_file(dir.path() / "notes.txt", "just text, no archive");
    const std::string zip_bytes = ZipBuilder().add("modrinth.index.json", R"({"name":"x"})").bytes();
    write_file(dir.path() / "truncated.mrpack", zip_bytes.substr(0, zip_bytes.size() / 2));
    TarItem index;
    index.name = "modrinth.index.json";
    index.content = "{}";
    write_file(dir.path() / "pack.tar.gz", tar_gz_bytes({index}));
    struct Case {
        const char* name;
        fs::path path;
        std::string prefix;
    };
    const Case cases[] = {
        {"a text file", dir.path() / "notes.txt", "不是有效的 zip 压缩包: "},
        {"a tar archive", dir.path() / "pack.tar.gz", "不是有效的 zip 压缩包: "},
        {"a missing file", dir.path() / "absent.mrpack", "无法打开整合包文件: No such file or directory"},
        {"no index", pack(ZipBuilder().add("Manifest.json", "{}").add("overrides/a", "a"), "capital.zip"),
         "无法识别的整合包格式（需要 modrinth.index.json 或 manifest.json）"},
        {"an index that is not UTF-8", pack(ZipBuilder().add("modrinth.index.json", "{\"name\":\"\xff\"}"), "latin.zip"),
         "无法识别的整合包格式（需要 modrinth.index.json 或 manifest.json）"},
        {"a broken index", pack(ZipBuilder().add("modrinth.index.json", "{"), "broken.zip"), "解析 modrinth.index.json 失败: "},
        {"a broken manifest", pack(ZipBuilder().add("manifest.json", "[1,"), "broken2.zip"), "解析 manifest.json 失败: "},
        {"an entry twice", pack(ZipBuilder().add("modrinth.index.json", "{}").add("modrinth.index.json", R"({"name":"b"})"), "twice.zip"),
         "整合包中有重复的条目: \"modrinth.index.json\""},
    };
    for (const auto& c : cases) {
        auto got = parse_modpack_index(c.path);
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error().message.rfind(c.prefix, 0), 0u) << c.name << ": " << got.error().message;
    }
    // Cut anywhere, the archive never reads as a pack with another content.
    for (std::size_t cut = 0; cut < zip_bytes.size(); cut += 7) {
        write_file(dir.path() / "cut.zip", zip_bytes.substr(0, cut));
        auto got = parse_modpack_index(dir.path() / "cut.zip");
        if (got) {
            EXPECT_EQ(got->name, "x") << cut;
        }
    }
}

class Overrides : public PackArchive {
protected:
    fs::path destination() const { return dir.path() / "version"; }
    Result<void> extract(const ZipBuilder& zip, const std::string& prefix = "overrides", const content::PackLimits& limits = {}) {
        auto opened = content::open_pack_archive(pack(zip), limits);
        if (!opened) return tl::unexpected(opened.error());
        fs::create_directories(destination());
        return content::extract_zip_dir(*opened, prefix, destination());
    }
    // Everything below the destination, as relative paths in order.
    std::vector<std::string> names_in_tree() const {
        std::vector<std::string> out;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(destination(), ec), end; !ec && it != end; it.increment(ec))
            out.push_back(it->path().lexically_relative(destination()).generic_string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(Overrides, OnlyTheFolderIsCopiedAndFilesAreOverwritten) {
    write_file(destination() / "config" / "a.txt", "old");
    write_file(destination() / "keep.txt", "untouched");
    auto got = extract(ZipBuilder()
                           .add("modrinth.index.json", "{}")
                           .add_dir("overrides/")
                           .add("overrides/config/a.txt", "new", ZipMethod::bzip2)
                           .add_dir("overrides/empty")
                           .add("overrides2/x", "no")
                           .add("mods/y.jar", "no")
                           .add("overrides", "a file named like the folder"));
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(read_file(destination() / "config" / "a.txt"), "new");
    EXPECT_EQ(read_file(destination() / "keep.txt"), "untouched");
    EXPECT_TRUE(fs::is_directory(destination() / "empty"));
    EXPECT_EQ(names_in_tree(), (std::vector<std::string>{"config", "config/a.txt", "empty", "keep.txt"}));
}

TEST_F(Overrides, UnsafeEntriesStopEverythingBeforeAByteIsWritten) {
    struct Case {
        const char* name;
        ZipBuilder zip;
        std::string refused;
    };
    const Case cases[] = {
        {"a parent step", ZipBuilder().add("overrides/a.txt", "a").add("overrides/../x", "x"), "overrides/../x"},
        {"an absolute rest", ZipBuilder().add("overrides/a.txt", "a").add("overrides//etc/x", "x"), "overrides//etc/x"},
        {"a deeper parent step", ZipBuilder().add("overrides/a.txt", "a").add("overrides/c/../../x", "x"), "overrides/c/../../x"},
        {"a link", ZipBuilder().add("overrides/a.txt", "a").add_symlink("overrides/link", "/etc/passwd"), "overrides/link"},
        {"a control character", ZipBuilder().add("overrides/a.txt", "a").add("overrides/b\x01", "x"), "overrides/b\x01"},
    };
    for (const auto& c : cases) {
        fs::remove_all(destination());
        auto got = extract(c.zip);
        ASSERT_FALSE(got) << c.name;
        EXPECT_NE(got.error().message.find(debug_quoted(c.refused)), std::string::npos) << c.name << ": " << got.error().message;
        EXPECT_EQ(names_in_tree(), std::vector<std::string>{}) << c.name;
    }
}

TEST_F(Overrides, AFolderThatLinksOutsideIsNeverWrittenThrough) {
    TempDir outside;
    fs::create_directories(destination());
    fs::create_symlink(outside.path(), destination() / "config");
    auto got = extract(ZipBuilder().add("overrides/config/evil.txt", "x"));
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().message.find("overrides/config/evil.txt"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(outside.path()));
}

// A pack built to inflate: a few kilobytes that unpack to megabytes, or more entries than any pack
// needs. Nothing is held whole in memory, the copy stops at the limit, and no half-written file stays.
TEST_F(Overrides, APackThatInflatesPastItsLimitsIsRefused) {
    const content::PackLimits small{.max_entries = 10, .max_index_bytes = 1u << 10, .max_unpacked_bytes = 1u << 20};
    const auto bomb = ZipBuilder()
                          .add("modrinth.index.json", "{}")
                          .add("outside/zeros", std::string(2u << 20, '\0'))  // outside the folder: never unpacked
                          .add("overrides/a.txt", "a")
                          .add("overrides/zeros", std::string(3u << 20, '\0'));
    ASSERT_LT(bomb.bytes().size(), 64u << 10);
    auto got = extract(bomb, "overrides", small);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, "整合包过大: 解压后超过 1 MiB");
    EXPECT_EQ(names_in_tree(), std::vector<std::string>{"a.txt"}) << "the entry being copied is not left half-written";

    ZipBuilder crowded;
    for (int i = 0; i < 11; ++i) crowded.add(fmt::format("overrides/{}.txt", i), "x");
    auto many = content::open_pack_archive(pack(crowded, "crowded.zip"), small);
    ASSERT_FALSE(many);
    EXPECT_EQ(many.error().message, "整合包过大: 超过 10 个条目");

    // An index past its limit reads as no index at all.
    auto big_index = content::open_pack_archive(
        pack(ZipBuilder().add("modrinth.index.json", "{\"name\":\"" + std::string(2000, ' ') + "\"}"), "index.zip"), small);
    ASSERT_TRUE(big_index) << big_index.error().message;
    EXPECT_FALSE(content::read_pack_file(*big_index, "modrinth.index.json"));
    EXPECT_TRUE(content::read_pack_file(content::open_pack_archive(pack(ZipBuilder().add("modrinth.index.json", "{}"), "ok.zip"), small).value(),
                                        "modrinth.index.json"));
}

}  // namespace
}  // namespace orvel::testing
