/*
 * Builds small ZIP and gzipped tar archives in a temporary folder, then runs them through the
 * readers that hold content whole (`list`, `read_entry`, `for_each`), the chunked `EntryStream`
 * and `extract`. Expected failures come back as results to be inspected, and `extract` also writes
 * a line to a `DiagnosticsBuffer` for entries it leaves out. Limits travel with the call; passes
 * given the same `UnpackBudget` draw on one sum, so the order of those calls matters. Extraction
 * is judged by what lies on disk afterwards: the sorted tree, the modes and the file contents.
 */
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

#include "platform/archive.h"
#include "support/diagnostics_buffer.h"
#include "support/temp_home.h"
#include "support/zip_builder.h"

namespace orvel::archive {
namespace {

using orvel::testing::DiagnosticsBuffer;
using orvel::testing::read_file;
using orvel::testing::TarItem;
using orvel::testing::TempDir;
using orvel::testing::ZipBuilder;
using orvel::testing::ZipMethod;

// The offsets repeat every 91 bytes (13 times 7) and reach 72 at most, so the 20000 bytes compress
// well yet differ from seed to seed. Content mixed up between two entries therefore fails the
// comparison.
std::string sample(char seed) {
    std::string out;
    for (int i = 0; i < 20000; ++i) out.push_back(static_cast<char>(seed + (i % 13) * (i % 7)));
    return out;
}

// Looks at the path itself, not at what a link points to. The mask keeps the set-id and sticky
// bits as well as the permissions, so a surviving set-uid bit would show. If `lstat` fails, the
// zeroed struct makes the result 0.
unsigned mode_of(const fs::path& path) {
    struct stat info{};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Directories get a trailing slash so that an empty folder and a file of the same name look
// different. The iterator gives no fixed order, hence the sort; it goes by bytes, which puts
// capitals before small letters and "bin/" before "bin/run.sh".
std::vector<std::string> tree(const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        out.push_back(fs::relative(entry.path(), root).generic_string() + (entry.is_directory() ? "/" : ""));
    std::sort(out.begin(), out.end());
    return out;
}

TEST(Archive, ReadsZipEntriesOfEveryMethod) {
    TempDir dir;
    auto path = ZipBuilder()
                    .add("stored.txt", sample('a'), ZipMethod::stored)
                    .add("deflate.txt", sample('b'), ZipMethod::deflate)
                    .add("bzip2.txt", sample('c'), ZipMethod::bzip2)
                    .add("zstd.txt", sample('d'), ZipMethod::zstd)
                    .add_dir("folder")
                    .add("folder/模组.json", "{}", ZipMethod::zstd)
                    .write(dir.path() / "methods.zip");

    // Entries come back in the order they were added, the folder included, so index 3 is the zstd
    // file and index 4 the folder.
    auto entries = list(path);
    ASSERT_TRUE(entries) << entries.error().message;
    ASSERT_EQ(entries->size(), 6u);
    EXPECT_EQ((*entries)[3].name, "zstd.txt");
    EXPECT_EQ((*entries)[3].size, 20000u);
    EXPECT_TRUE((*entries)[4].is_dir);
    EXPECT_EQ((*entries)[5].name, "folder/模组.json");

    // The seed moves from 'a' to 'd' in step with the names, matching the seeds given to the
    // builder; reordering one list without the other breaks the comparison.
    char seed = 'a';
    for (const char* name : {"stored.txt", "deflate.txt", "bzip2.txt", "zstd.txt"}) {
        auto content = read_entry(path, name);
        ASSERT_TRUE(content) << name << ": " << content.error().message;
        EXPECT_EQ(*content, sample(seed++)) << name;
    }
    // The same archive read from bytes in memory must give the same content. A failed read
    // compares unequal to the string, so no separate success check is needed.
    auto bytes = read_file(path);
    EXPECT_EQ(read_entry_from_memory(bytes, "bzip2.txt"), sample('c'));
    EXPECT_EQ(read_entry_from_memory(bytes, "folder/模组.json"), std::string("{}"));

    // A name that is not in the archive is an error that mentions the name, not an empty content.
    auto absent = read_entry(path, "missing.txt");
    ASSERT_FALSE(absent);
    EXPECT_NE(absent.error().message.find("missing.txt"), std::string::npos);
    EXPECT_FALSE(read_entry_from_memory("not an archive at all", "x"));
    EXPECT_FALSE(list(dir.path() / "absent.zip"));
}

TEST(Archive, ForEachGivesContentAndStopsEarly) {
    TempDir dir;
    auto path = ZipBuilder()
                    .add("a.txt", "A", ZipMethod::deflate)
                    .add_dir("d")
                    .add("b.txt", "B", ZipMethod::zstd)
                    .add("c.txt", "C")
                    .write(dir.path() / "x.zip");
    std::vector<std::string> seen;
    // Returning false ends the walk after the current entry: "b.txt" is already recorded when the
    // visitor stops, "c.txt" is not reached, and the call still counts as a success. The folder is
    // visited too, with empty content.
    auto visited = for_each(path, [&](const Entry& e, const std::string& content) -> Result<bool> {
        seen.push_back(e.name + "=" + content);
        return e.name != "b.txt";
    });
    ASSERT_TRUE(visited);
    EXPECT_EQ(seen, (std::vector<std::string>{"a.txt=A", "d/=", "b.txt=B"}));

    // An error from the visitor, unlike false, makes the whole call fail and comes through with
    // its message unchanged.
    auto failed = for_each(path, [](const Entry&, const std::string&) -> Result<bool> { return fail("visitor says no"); });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "visitor says no");
}

// A hostile archive claims little and inflates a lot: the stream hands out bounded pieces and stops
// once what really came out passes the limit, whatever the entry said about itself.
TEST(EntryStream, DeliversPiecesAndStopsPastItsLimits) {
    TempDir dir;
    // 3 MiB of zeros deflate to a few KiB, so the archive stays below 64 KiB while one entry
    // inflates to 3145728 bytes.
    const std::string zeros(3u << 20, '\0');
    auto bomb = ZipBuilder().add("small.txt", "s").add("zeros", zeros, ZipMethod::deflate).add("after", "a").write(dir.path() / "bomb.zip");
    ASSERT_LT(fs::file_size(bomb), 64u << 10);

    EntryStream whole;
    ASSERT_TRUE(whole.open(bomb));
    std::vector<std::string> seen;
    std::size_t largest = 0;
    // The outer loop ends when `next` yields no entry, the inner one at an empty chunk. An error
    // part-way also ends them, and then shows as a missing name or a short byte count in the
    // comparison below.
    for (auto entry = whole.next(); entry && *entry; entry = whole.next()) {
        std::uint64_t bytes = 0;
        for (auto chunk = whole.read_chunk(); chunk && !chunk->empty(); chunk = whole.read_chunk()) {
            bytes += chunk->size();
            largest = std::max(largest, chunk->size());
        }
        seen.push_back((*entry)->name + "=" + std::to_string(bytes));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"small.txt=1", "zeros=3145728", "after=1"}));
    EXPECT_LE(largest, 64u << 10) << "never a whole entry at once";

    // The limit is 1 MiB against an entry of 3 MiB. One byte of "small.txt" is read first, so the
    // stream is stopped in its second entry, after a first one that went through normally.
    EntryStream bounded({.max_bytes = 1u << 20});
    ASSERT_TRUE(bounded.open(bomb));
    ASSERT_TRUE(bounded.next());
    (void)bounded.read_chunk();
    // Moving on to the big entry succeeds even though it is over the limit; the failure comes from
    // reading it.
    auto entry = bounded.next();
    ASSERT_TRUE(entry && *entry);
    EntryStream::Read<std::string_view> chunk;
    // The first read has to come before the test: a fresh `chunk` is a success holding an empty
    // view, which the condition would take for the end of the entry.
    do chunk = bounded.read_chunk();
    while (chunk && !chunk->empty());
    ASSERT_FALSE(chunk);
    EXPECT_EQ(chunk.error().fault, EntryStream::Fault::too_large);
    EXPECT_EQ(chunk.error().message, "解压后超过 1 MiB");

    // Entries skipped without reading their content cost nothing of the budget; entries are counted.
    auto skipped = list(bomb, {.max_bytes = 1});
    ASSERT_TRUE(skipped) << skipped.error().message;
    // The archive holds three entries, so the limit of two is passed at the third although no
    // content is read.
    auto crowded = list(bomb, {.max_entries = 2});
    ASSERT_FALSE(crowded);
    EXPECT_EQ(crowded.error().message, "超过 2 个条目");
    // Reads that hold content whole are bounded as well.
    auto held = read_entry(bomb, "zeros", {.max_bytes = 1u << 20});
    ASSERT_FALSE(held);
    EXPECT_EQ(held.error().message, "解压后超过 1 MiB");
    EXPECT_FALSE(for_each(bomb, [](const Entry&, const std::string&) -> Result<bool> { return true; }, {.max_bytes = 1u << 20}));
    // `extract` takes its limits inside its options, and must fail on the same entry as the other
    // readers.
    DiagnosticsBuffer said;
    EXPECT_FALSE(extract(bomb, dir.path() / "out", said, {.limits = {.max_bytes = 1u << 20}}));
}

// Passes that share a budget are held to it together: each entry is under every pass's own limit,
// and the pass that would go past their sum is stopped, whichever of the readers it is.
TEST(EntryStream, PassesSharingABudgetStopPastItTogether) {
    TempDir dir;
    // Each part is 409600 bytes. Two make 819200, which fits in the 1048576 of the budget; the
    // third would bring the sum to 1228800.
    const std::string part(400u << 10, 'z');
    auto parts = ZipBuilder().add("a", part, ZipMethod::deflate).add("b", part, ZipMethod::deflate).add("c", part, ZipMethod::deflate)
                     .write(dir.path() / "parts.zip");
    // `limits` holds a pointer to this object, so it has to outlive the passes that use it.
    // Copying `limits` shares the same budget and does not start a new one.
    UnpackBudget budget(1u << 20);
    const Limits limits{.max_bytes = 1u << 20, .shared = &budget};
    ASSERT_TRUE(read_entry(parts, "a", limits));
    DiagnosticsBuffer said;
    // Only "b" may be charged here. If the entries that `keep` turns down counted as well, this
    // pass would already go past what "a" left over.
    ASSERT_TRUE(extract(parts, dir.path() / "b", said, {.keep = [](const Entry& e) { return e.name == "b"; }, .limits = limits}));
    auto third = read_entry(parts, "c", limits);
    ASSERT_FALSE(third);
    EXPECT_EQ(third.error().message, "解压后超过 1 MiB");
    // Alone, each pass would have taken it.
    EXPECT_TRUE(read_entry(parts, "c", {.max_bytes = 1u << 20}));
}

TEST(EntryStream, SaysWhichStepFailed) {
    TempDir dir;
    const std::string zip = ZipBuilder().add("a", "a").bytes();
    auto tar = dir.write("t.tar.gz", orvel::testing::tar_gz_bytes({TarItem{.name = "a", .content = "a"}}));
    // `open` is a function so that a row can choose between a file and memory; `fault` is the step
    // that has to be reported for it.
    struct Case {
        const char* name;
        std::function<EntryStream::Read<>(EntryStream&)> open;
        Formats formats;
        EntryStream::Fault fault;
    };
    const Case cases[] = {
        {"a missing file", [&](EntryStream& s) { return s.open(dir.path() / "absent.zip"); }, Formats::zip_or_tar,
         EntryStream::Fault::open},
        {"no archive", [](EntryStream& s) { return s.open_memory("plain words, no archive"); }, Formats::zip_or_tar,
         EntryStream::Fault::format},
        {"a tar where only ZIP is taken", [&](EntryStream& s) { return s.open(tar); }, Formats::zip, EntryStream::Fault::format},
    };
    for (const auto& c : cases) {
        EntryStream stream({}, c.formats);
        // A wrong format may come to light on opening or only at the first entry, so both steps
        // are chained and the first error is kept. The `map` drops the entry, giving both steps
        // the same empty result type.
        auto got = c.open(stream).and_then([&] { return stream.next().map([](auto&&) {}); });
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error().fault, c.fault) << c.name << ": " << got.error().message;
        EXPECT_FALSE(got.error().message.empty()) << c.name;
    }
    // The ZIP-only setting that refused the tar above must still take a real ZIP. `rest` collects
    // the entries not yet passed, here the single one.
    EntryStream from_memory({}, Formats::zip);
    ASSERT_TRUE(from_memory.open_memory(zip));
    auto entries = from_memory.rest();
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->size(), 1u);
}

// Unsafe names and links are left out one by one and the extraction goes on: it succeeds as a
// whole and the ordinary entries after them are written.
TEST(ArchiveExtract, SkipsEscapingNamesAndLinksAndMasksModes) {
    TempDir dir;
    auto path = ZipBuilder()
                    .add("../escape.txt", "x")
                    .add("/absolute.txt", "x")
                    .add("a/../../escape2.txt", "x")
                    .add("C:/drive.txt", "x")
                    .add_symlink("link", "/etc")
                    .add_symlink("inside-link", "ok.txt")
                    .add("link/passwd", "x")
                    .add_dir("bin", 0700)
                    .add("bin/run.sh", "#!/bin/sh\n", ZipMethod::stored, 0755)
                    .add("readonly.txt", "r", ZipMethod::bzip2, 0400)
                    .add("setuid.txt", "s", ZipMethod::zstd, 04777)
                    .add("nested/deep/ok.txt", "ok", ZipMethod::deflate, 0)
                    .write(dir.path() / "evil.zip");
    // The target does not exist yet; `extract` creates it.
    auto target = dir.path() / "out";
    DiagnosticsBuffer said;
    auto written = extract(path, target, said);
    ASSERT_TRUE(written) << written.error().message;
    // Each entry left out is named to the caller's diagnostics, which decide where it shows.
    EXPECT_EQ(said.text(), "[archive] skipped unsafe entry name \"../escape.txt\"\n"
                           "[archive] skipped unsafe entry name \"/absolute.txt\"\n"
                           "[archive] skipped unsafe entry name \"a/../../escape2.txt\"\n"
                           "[archive] skipped unsafe entry name \"C:/drive.txt\"\n"
                           "[archive] skipped link or special entry \"link\"\n"
                           "[archive] skipped link or special entry \"inside-link\"\n");

    // Since the "link" entry was skipped, "link/passwd" has no link to follow and lands in a plain
    // folder made inside the target.
    EXPECT_EQ(tree(target), (std::vector<std::string>{"bin/", "bin/run.sh", "link/", "link/passwd", "nested/",
                                                      "nested/deep/", "nested/deep/ok.txt", "readonly.txt",
                                                      "setuid.txt"}));
    // Listing the parent catches escapes that the target's own tree cannot show: "../escape.txt"
    // and "a/../../escape2.txt" would both land beside "out".
    EXPECT_EQ(tree(dir.path()), (std::vector<std::string>{"evil.zip", "out/", "out/bin/", "out/bin/run.sh",
                                                          "out/link/", "out/link/passwd", "out/nested/",
                                                          "out/nested/deep/", "out/nested/deep/ok.txt",
                                                          "out/readonly.txt", "out/setuid.txt"}));
    // `tree` marks a link to a folder with a slash too, so the listing alone does not prove that
    // this is a real folder.
    EXPECT_FALSE(fs::is_symlink(target / "link"));
    // Only files are reported as written; the folders "bin", "link", "nested" and "nested/deep"
    // are not among the five.
    EXPECT_EQ(written->size(), 5u);
    EXPECT_EQ(mode_of(target / "bin/run.sh"), 0755u);
    EXPECT_EQ(mode_of(target / "bin"), 0700u);
    EXPECT_EQ(mode_of(target / "readonly.txt"), 0600u);  // always owner read+write
    EXPECT_EQ(mode_of(target / "setuid.txt"), 0777u);    // no set-id bits
    // This entry was stored with mode 0, and its file can still be read back.
    EXPECT_EQ(read_file(target / "nested/deep/ok.txt"), "ok");

    // With `keep_modes` off the stored 0755 is ignored and the script gets an ordinary 0644. A
    // second folder keeps the modes of the first run out of it.
    ExtractOptions plain;
    plain.keep_modes = false;
    auto second = dir.path() / "plain";
    ASSERT_TRUE(extract(path, second, said, plain));
    EXPECT_EQ(mode_of(second / "bin/run.sh"), 0644u);
}

TEST(ArchiveExtract, NeverWritesThroughALinkAlreadyInTheTarget) {
    TempDir dir;
    auto outside = dir.path() / "outside";
    auto target = dir.path() / "target";
    fs::create_directories(outside);
    fs::create_directories(target);
    // Here the links are in the target before extraction begins, so checking entry names is not
    // enough: "escape/new.txt" is a harmless name that leads outside through this folder link.
    fs::create_directory_symlink(outside, target / "escape");
    dir.write("outside/victim.txt", "original");
    fs::create_symlink(outside / "victim.txt", target / "file-link");

    auto into_link = ZipBuilder().add("escape/new.txt", "x").write(dir.path() / "a.zip");
    DiagnosticsBuffer said;
    // A link in the middle of the path makes the whole extraction fail, whereas an unsafe name in
    // the archive is merely skipped.
    auto result = extract(into_link, target, said);
    EXPECT_FALSE(result);
    EXPECT_FALSE(fs::exists(outside / "new.txt"));

    // A file entry landing on a link replaces the link; the file it pointed at stays as it was.
    auto over_link = ZipBuilder().add("file-link", "replaced").write(dir.path() / "b.zip");
    ASSERT_TRUE(extract(over_link, target, said));
    EXPECT_EQ(read_file(outside / "victim.txt"), "original");
    EXPECT_FALSE(fs::is_symlink(target / "file-link"));
    EXPECT_EQ(read_file(target / "file-link"), "replaced");
}

TEST(ArchiveExtract, KeepAndMapPathSelectAndRename) {
    TempDir dir;
    auto path = ZipBuilder()
                    .add("overrides/mods/a.jar", "A")
                    .add("overrides/config/b.cfg", "B")
                    .add("manifest.json", "{}")
                    .add("overrides/../../x", "X")
                    .write(dir.path() / "pack.zip");
    ExtractOptions options;
    // `keep` sees the entry's full name as stored, before `map_path` changes it.
    options.keep = [](const Entry& e) { return e.name != "overrides/config/b.cfg"; };
    options.map_path = [](const Entry&, const fs::path& rel) -> fs::path {
        auto text = rel.generic_string();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. An empty path leaves the entry out, which is how "manifest.json" drops away.
        if (text.rfind("overrides/", 0) != 0) return {};
        // Cutting the prefix turns "overrides/mods/a.jar" into "mods/a.jar". The same cut would
        // turn "overrides/../../x" into "../../x", a path out of the target, so that entry must
        // not get through.
        return text.substr(std::string("overrides/").size());
    };
    auto target = dir.path() / "game";
    DiagnosticsBuffer said;
    auto written = extract(path, target, said, options);
    ASSERT_TRUE(written);
    EXPECT_EQ(tree(target), (std::vector<std::string>{"mods/", "mods/a.jar"}));
    // The returned paths are the renamed ones, joined to the target. A file written outside would
    // be missing from the tree above but would show up here.
    EXPECT_EQ(*written, (std::vector<fs::path>{target / "mods/a.jar"}));
}

TEST(Archive, TarGzListsReadsAndExtractsWithoutLinks) {
    TempDir dir;
    auto bytes = orvel::testing::tar_gz_bytes({
        TarItem{.name = "terracotta/", .is_dir = true},
        TarItem{.name = "terracotta/terracotta-daemon", .content = sample('t'), .mode = 0755},
        TarItem{.name = "terracotta/README", .content = "read me"},
        TarItem{.name = "terracotta/evil", .symlink_target = "/etc/passwd"},
        TarItem{.name = "../up.txt", .content = "up"},
    });
    auto path = dir.write("t.tar.gz", bytes);
    auto entries = list(path);
    ASSERT_TRUE(entries) << entries.error().message;
    // Listing does not filter: the link and "../up.txt" are counted here and are left out only
    // when extracting.
    EXPECT_EQ(entries->size(), 5u);
    EXPECT_EQ(read_entry(path, "terracotta/README"), std::string("read me"));
    EXPECT_EQ(read_entry_from_memory(bytes, "terracotta/terracotta-daemon"), sample('t'));

    auto target = dir.path() / "out";
    DiagnosticsBuffer said;
    ASSERT_TRUE(extract(path, target, said));
    EXPECT_EQ(tree(target), (std::vector<std::string>{"terracotta/", "terracotta/README",
                                                      "terracotta/terracotta-daemon"}));
    // The mode is taken over from tar entries just as it is from ZIP entries.
    EXPECT_EQ(mode_of(target / "terracotta/terracotta-daemon"), 0755u);
    EXPECT_FALSE(fs::exists(dir.path() / "up.txt"));
}

}  // namespace
}  // namespace orvel::archive
