// The embedded page table: the generator's round trip and sharing of identical files, and the
// lookup order that makes every address show the interface.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "embed.h"
#include "platform/shell/page_files.h"
#include "support/temp_home.h"

namespace orvel::shell {
namespace {

// The table the generated source would define, built in memory from the generator's result.
struct BuiltTable {
    embed::Table table;
    std::vector<EmbeddedFile> files;
    AssetTable view() const { return {files.data(), files.size()}; }
};

BuiltTable build(std::vector<embed::InputFile> inputs) {
    BuiltTable out;
    auto table = embed::build_table(std::move(inputs), 5);
    EXPECT_TRUE(table.has_value());
    out.table = std::move(*table);
    for (const embed::Entry& e : out.table.entries) {
        const embed::Blob& b = out.table.blobs[e.blob];
        out.files.push_back({e.key, reinterpret_cast<const unsigned char*>(b.compressed.data()), b.compressed.size(),
                             b.raw_size});
    }
    return out;
}

TEST(EmbedAssets, FolderRoundTripSharesIdenticalFiles) {
    testing::TempDir dist;
    std::string binary;
    for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 131) % 256));
    const std::string logo = "<svg xmlns='http://www.w3.org/2000/svg'/>";
    dist.write("index.html", "<!doctype html><div id=app></div>");
    dist.write("assets/index-abc.js", std::string(20000, 'x') + "console.log(1)");
    dist.write("icons/default.png", binary);
    dist.write("icons/skins/0.png", binary);  // the same picture under two names
    dist.write("favicon.svg", logo);
    dist.write("empty.txt", "");

    auto files = embed::read_folder(dist.path());
    ASSERT_TRUE(files) << files.error().message;
    const BuiltTable built = build(*files);

    ASSERT_EQ(built.files.size(), 6u);
    EXPECT_EQ(built.table.blobs.size(), 5u);  // default.png and skins/0.png share one content
    const EmbeddedFile* a = find_exact(built.view(), "/icons/default.png");
    const EmbeddedFile* b = find_exact(built.view(), "/icons/skins/0.png");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->data, b->data);

    for (const auto& [key, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"/index.html", "<!doctype html><div id=app></div>"},
             {"/assets/index-abc.js", std::string(20000, 'x') + "console.log(1)"},
             {"/icons/skins/0.png", binary},
             {"/favicon.svg", logo},
             {"/empty.txt", ""}}) {
        const EmbeddedFile* f = find_exact(built.view(), key);
        ASSERT_TRUE(f) << key;
        auto back = decompress(*f);
        ASSERT_TRUE(back) << key;
        EXPECT_EQ(*back, bytes) << key;
    }
    // Compression pays for the large, repetitive script.
    EXPECT_LT(find_exact(built.view(), "/assets/index-abc.js")->size, 1000u);
}

TEST(EmbedAssets, DamagedContentFailsInsteadOfServingGarbage) {
    BuiltTable built = build({{"/index.html", std::string(5000, 'a')}});
    std::string broken = built.table.blobs[0].compressed;
    broken[broken.size() / 2] ^= 0x55;
    broken.resize(broken.size() - 1);
    const EmbeddedFile f{"/index.html", reinterpret_cast<const unsigned char*>(broken.data()), broken.size(), 5000};
    auto out = decompress(f);
    ASSERT_FALSE(out);
    EXPECT_NE(out.error().message.find("/index.html"), std::string::npos);
}

TEST(EmbedAssets, GeneratedSourceEscapesKeysAndCarriesTheConfiguration) {
    const BuiltTable built = build({{"/a \"b\".txt", "x"}, {"/index.html", "x"}});
    const std::string source = embed::render_source(built.table, "{}");
    EXPECT_NE(source.find(R"("/a\040\042b\042.txt")"), std::string::npos);
    EXPECT_NE(source.find("EMBEDDED_PAGE{FILES, 2u}"), std::string::npos);
    EXPECT_NE(source.find("EMBEDDED_APP_CONFIG{CONFIG, 2u}"), std::string::npos);
    // One content for the two identical files.
    EXPECT_EQ(source.find("BLOB_1[]"), std::string::npos);

    const std::string empty = embed::render_source(embed::Table{}, "{}");
    EXPECT_NE(empty.find("EMBEDDED_PAGE{nullptr, 0}"), std::string::npos);
}

struct LookupCase {
    const char* name;
    std::string path;
    std::string served;
    bool fallback;
};

class PageLookupOrder : public ::testing::TestWithParam<LookupCase> {};

TEST_P(PageLookupOrder, Serves) {
    static const BuiltTable built = build({
        {"/index.html", "root"},
        {"/about.html", "about"},
        {"/docs/index.html", "docs"},
        {"/x", "x plain"},
        {"/x.html", "x page"},
        {"/assets/index-abc.js", "js"},
    });
    const LookupCase& c = GetParam();
    const PageLookup found = find_page_file(built.view(), c.path);
    ASSERT_NE(found.file, nullptr);
    EXPECT_EQ(found.served_key, c.served);
    EXPECT_EQ(found.fallback, c.fallback);
}

INSTANTIATE_TEST_SUITE_P(Cases, PageLookupOrder,
                         ::testing::Values(LookupCase{"root", "/", "/index.html", false},
                                           LookupCase{"exact", "/assets/index-abc.js", "/assets/index-abc.js", false},
                                           LookupCase{"html appended", "/about", "/about.html", false},
                                           LookupCase{"folder index", "/docs", "/docs/index.html", false},
                                           LookupCase{"folder with slash", "/docs/", "/docs/index.html", false},
                                           LookupCase{"exact before html", "/x", "/x", false},
                                           LookupCase{"unknown page", "/settings", "/index.html", true},
                                           LookupCase{"missing asset", "/assets/gone.js", "/index.html", true}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST(PageLookup, NotFoundLineAndEmptyTable) {
    EXPECT_EQ(not_found_line("/settings"), "Asset `/settings` not found; fallback to index.html");
    const PageLookup none = find_page_file(AssetTable{nullptr, 0}, "/");
    EXPECT_EQ(none.file, nullptr);
    EXPECT_TRUE(none.fallback);
}

TEST(PageLookup, MimeTypes) {
    EXPECT_EQ(mime_type_for("/index.html"), "text/html");
    EXPECT_EQ(mime_type_for("/assets/index-abc.js"), "text/javascript");  // module scripts need it
    EXPECT_EQ(mime_type_for("/assets/index.CSS"), "text/css");
    EXPECT_EQ(mime_type_for("/favicon.svg"), "image/svg+xml");
    EXPECT_EQ(mime_type_for("/icons.d/LICENSE"), "application/octet-stream");
}

}  // namespace
}  // namespace orvel::shell
