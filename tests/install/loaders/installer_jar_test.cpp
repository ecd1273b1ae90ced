// The steps of a Forge or NeoForge installation one by one: the reading of an installer's profile
// and the filling of its tokens, the processor run (with stand-in "java" scripts for what the run
// must pass, exits, signals, outputs, the ticker and the time limit), the library pre-fetch with the
// archive's own maven/ folder, the legacy checksums, the Java the processors get, and the merge.
#include <sys/stat.h>

#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "download/mirror_rewrite.h"
#include "install/loaders/installer_jar.h"
#include "install/loaders/installer_profile.h"
#include "install/loaders/legacy_install.h"
#include "install/loaders/processor_run.h"
#include "loader_fixture.h"
#include "platform/digest.h"
#include "platform/json.h"
#include "support/real_fixtures.h"
#include "support/zip_builder.h"
#include "version/merge.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Expected hashes are worked out from the same bytes a test writes or serves, so a changed text
// needs no digest changed beside it. The digits come out in lower case; upper_sha1 makes the other
// spelling.
std::string sha1(const std::string& bytes) { return digest::sha1_hex(bytes); }

// A line break at the very end closes the last line and does not start an empty one: "a\nb\nc\n"
// has three lines, so the last two are b and c. The result itself carries no closing break.
TEST(TailLines, KeepsTheLastLines) {
    EXPECT_EQ(install::tail_lines("a\nb\nc\n", 2), "b\nc");
    // The carriage return of a Windows line end is dropped with the break, and asking for more
    // lines than there are gives all of them.
    EXPECT_EQ(install::tail_lines("a\r\nb\r\n", 5), "a\nb");
    // An empty line between two others counts as a line: the last two of a, nothing, b are nothing
    // and b, which leaves the leading break in the result.
    EXPECT_EQ(install::tail_lines("a\n\nb", 2), "\nb");
    EXPECT_EQ(install::tail_lines("", 3), "");
    EXPECT_EQ(install::tail_lines("only", 0), "");
}

// As the installers fill their processors' arguments: {KEY} by value, 'quoted' as it stands, a
// backslash taking the next character.
TEST(FillTokens, AsTheInstallersFillThem) {
    const std::map<std::string, std::string> values{{"VERSION", "1.17"}, {"NAME", "Foo"}};
    struct Case {
        const char* text;
        const char* filled;  // null: refused
    };
    // A closing brace without an opening one is plain text, so {VERSION}} becomes 1.17}. An
    // opening brace needs a closing one and a known key, and a quote needs its partner; a
    // backslash with nothing after it is refused as well. Nothing is filled half way: one bad
    // token refuses the whole text.
    for (const Case& c : {Case{"{VERSION}", "1.17"}, Case{"{NAME}-{VERSION}", "Foo-1.17"},
                          Case{"{NAME}/{VERSION}/something", "Foo/1.17/something"}, Case{"{VERSION}}", "1.17}"},
                          Case{"'{VERSION}'", "{VERSION}"}, Case{"'test'", "test"}, Case{"This is a \\'test\\'", "This is a 'test'"},
                          Case{"plain --option", "plain --option"}, Case{"{{VERSION}", nullptr}, Case{"{OTHER}", nullptr},
                          Case{"{VERSION", nullptr}, Case{"'open", nullptr}, Case{"ends\\", nullptr}}) {
        auto filled = install::fill_tokens(c.text, values);
        // The fallback given to value_or makes a wrongly refused text show up as a failed
        // comparison with its input, where reading the missing value directly would not be
        // allowed.
        if (c.filled == nullptr)
            EXPECT_FALSE(filled) << c.text;
        else
            EXPECT_EQ(filled.value_or("<refused>"), c.filled) << c.text;
    }
    // The error carries the whole argument, not just the unknown key. The processor run puts the
    // processor's name before it, as the case with {NOPE} further down shows.
    EXPECT_EQ(install::fill_tokens("--key {OTHER}", values).error().message, "--key {OTHER}");
}

TEST(ManifestMainClass, ReadsTheMainSectionAsJavaDoes) {
    struct Case {
        const char* manifest;
        const char* main_class;  // null: none
    };
    // A line that starts with a space continues the one before, without that space: "Con" and
    // "sole" join to Console. Header names match in any case, and the first blank line ends the
    // main section, so a Main-Class below it belongs to a named entry. A value with a leading dash
    // counts as none, because the name goes onto java's command line, where it would be read as an
    // option.
    for (const Case& c : {
             Case{"Manifest-Version: 1.0\r\nMain-Class: net.minecraftforge.installertools.ConsoleTool\r\n\r\n",
                  "net.minecraftforge.installertools.ConsoleTool"},
             Case{"Manifest-Version: 1.0\nMain-Class: net.minecraftforge.binarypatcher.Con\n sole\nCreated-By: x\n", "net.minecraftforge.binarypatcher.Console"},
             Case{"main-class: a.B$Inner\r\n", "a.B$Inner"},
             Case{"Manifest-Version: 1.0\r\n\r\nName: x/\r\nMain-Class: in.a.Later.Section\r\n", nullptr},
             Case{"Manifest-Version: 1.0\r\nMain-Class: -Dsomething=else\r\n", nullptr},
             Case{"Manifest-Version: 1.0\r\nMain-Class: \r\n", nullptr},
             Case{"Manifest-Version: 1.0\r\n", nullptr},
         }) {
        auto found = install::manifest_main_class(c.manifest);
        if (c.main_class == nullptr)
            EXPECT_FALSE(found) << c.manifest;
        else
            EXPECT_EQ(found.value_or("<none>"), c.main_class) << c.manifest;
    }
}

TEST(LoaderLibraryUrl, PublicRepositoriesBecomeTheConfiguredOnes) {
    // These addresses are only compared as text and nothing is fetched from them. Each base is
    // different, so a library sent to the wrong repository shows in the result.
    InstallEndpoints e;
    e.forge_maven = "http://127.0.0.1:9/forge";
    e.neoforge_maven = "http://127.0.0.1:9/neo";
    e.libraries = "http://127.0.0.1:9/libs";
    struct Case {
        const char* given;
        std::string used;
    };
    // The public base is swapped and the rest of the path kept. The old Forge address loses its
    // /maven part, while NeoForge's /releases stays, since the configured NeoForge base takes the
    // place of the host alone. The match has to end where the host ends:
    // maven.minecraftforge.net.example.org only begins like the Forge host and passes through
    // unchanged, as does a repository that is not configured.
    for (const Case& c : {
             Case{"https://maven.minecraftforge.net/cpw/mods/x/1/x-1.jar", e.forge_maven + "/cpw/mods/x/1/x-1.jar"},
             Case{"http://files.minecraftforge.net/maven/org/scala-lang/s/2/s-2.jar", e.forge_maven + "/org/scala-lang/s/2/s-2.jar"},
             Case{"https://maven.neoforged.net/releases/net/neoforged/a/1/a-1.jar", e.neoforge_maven + "/releases/net/neoforged/a/1/a-1.jar"},
             Case{"https://libraries.minecraft.net/net/minecraft/launchwrapper/1.12/launchwrapper-1.12.jar",
                  e.libraries + "/net/minecraft/launchwrapper/1.12/launchwrapper-1.12.jar"},
             Case{"https://maven.minecraftforge.net.example.org/x.jar", "https://maven.minecraftforge.net.example.org/x.jar"},
             Case{"https://repo1.maven.org/maven2/x.jar", "https://repo1.maven.org/maven2/x.jar"},
         })
        EXPECT_EQ(install::loader_library_url(c.given, e), c.used) << c.given;
}

// An archive on disk with the given entries, opened as the installation opens it.
struct Archive {
    // The order of the three members matters: they are initialised in the order of declaration,
    // and the archive is written into dir and then opened from path. They are destroyed in
    // reverse, so the archive is closed before its folder object goes. A failed open throws from
    // value() and fails the test.
    TempDir dir;
    fs::path path;
    install::InstallerArchive opened;
    explicit Archive(const ZipBuilder& zip)
        : path(zip.write(dir.path() / "installer.jar")), opened(install::InstallerArchive::open(path).value()) {}
};

TEST(InstallerProfile, ReadsBothShapes) {
    // The presence of "install" marks the older shape. Its filePath starts with a slash that names
    // inside a zip do not have, so the profile must give the entry without it.
    Json legacy = {{"install", {{"path", "net.minecraftforge:forge:1.7.10-10.13.4.1614-1.7.10"}, {"filePath", "/forge-universal.jar"}}},
                   {"versionInfo", {{"id", "x"}, {"mainClass", "net.minecraft.launchwrapper.Launch"}}}};
    Archive old(ZipBuilder().add("install_profile.json", legacy.dump()));
    auto read_old = install::read_installer_profile(old.opened, "Forge");
    ASSERT_TRUE(read_old) << read_old.error().message;
    const auto& l = std::get<install::LegacyProfile>(*read_old);
    EXPECT_EQ(l.universal_coordinate, "net.minecraftforge:forge:1.7.10-10.13.4.1614-1.7.10");
    EXPECT_EQ(l.universal_entry, "forge-universal.jar");
    EXPECT_EQ(l.version_info["mainClass"], "net.minecraft.launchwrapper.Launch");

    // Nested braces of pairs that start with a string become a JSON object, so "outputs" here is
    // an object with the key {A}, while "args", two bare strings, stays an array. Keep this in
    // mind when adding a field with exactly two values.
    Json modern = {{"spec", 1}, {"minecraft", "1.21.1"}, {"json", "/version.json"},
                   {"data", {{"A", {{"client", "'a'"}, {"server", "'b'"}}}, {"SERVER_ONLY", {{"server", "'s'"}}}}},
                   {"processors", {{{"sides", {"server"}}, {"jar", "s:s:1"}},
                                   {{"jar", "a:a:1"}, {"args", {"--x", "{A}"}}, {"outputs", {{"{A}", "'0'"}}}},
                                   {{"sides", {"client", "server"}}, {"jar", "b:b:1"}, {"classpath", {"c:c:1"}}}}},
                   {"libraries", {{{"name", "a:a:1"}}}}};
    Archive neo(ZipBuilder().add("install_profile.json", modern.dump()));
    auto read_neo = install::read_installer_profile(neo.opened, "NeoForge");
    ASSERT_TRUE(read_neo) << read_neo.error().message;
    const auto& m = std::get<install::ProcessorProfile>(*read_neo);
    EXPECT_EQ(m.document_entry, "version.json");
    EXPECT_EQ(m.minecraft, "1.21.1");
    // Only the client's value of each data key is kept, and a key that has just a server value is
    // dropped, so it cannot be filled by mistake in a client run.
    EXPECT_EQ(m.data, (std::vector<std::pair<std::string, std::string>>{{"A", "'a'"}}));
    // Of the three processors the first is for the server alone and falls away. One without
    // "sides" runs on both, so a:a:1 stays and moves to index 0.
    ASSERT_EQ(m.processors.size(), 2u);
    EXPECT_EQ(m.processors[0].jar, "a:a:1");
    EXPECT_EQ(m.processors[0].outputs, (std::vector<std::pair<std::string, std::string>>{{"{A}", "'0'"}}));
    EXPECT_EQ(m.processors[1].classpath, Strings{"c:c:1"});
    EXPECT_EQ(m.libraries.size(), 1u);

    struct Bad {
        std::string profile;
        const char* message;
    };
    // Each message names the field that stopped the reading. The last profile has no "spec" and
    // still gets as far as its processors, so a missing "spec" is no error while the unknown 2 is.
    // The index in processors[1].jar counts from zero in the profile's own list.
    for (const Bad& b : {Bad{R"([1])", "Forge 安装配置无效: install_profile.json"},
                         Bad{R"({"spec":2,"json":"/version.json"})", "Forge 安装配置无效: spec: 2"},
                         Bad{R"({"install":{"path":"a:b:1","filePath":"x.jar"}})", "Forge 安装配置无效: versionInfo"},
                         Bad{R"({"install":{"path":"nope","filePath":"x.jar"},"versionInfo":{}})", "Forge 安装配置无效: install.path: nope"},
                         Bad{R"({"spec":0,"minecraft":"1.13"})", "Forge 安装配置无效: json"},
                         Bad{R"({"json":"/v.json","minecraft":"1.13","processors":[{"jar":"a:b:1"},{"args":[]}]})",
                             "Forge 安装配置无效: processors[1].jar"}}) {
        Archive bad(ZipBuilder().add("install_profile.json", b.profile));
        auto read = install::read_installer_profile(bad.opened, "Forge");
        ASSERT_FALSE(read) << b.profile;
        EXPECT_EQ(read.error().message, b.message);
    }
    Archive none(ZipBuilder().add("version.json", "{}"));
    EXPECT_EQ(install::read_installer_profile(none.opened, "Forge").error().message, "安装器缺少 install_profile.json");
    Archive broken(ZipBuilder().add("install_profile.json", "{oops"));
    // A position of 0 from rfind with a start of 0 means "begins with". The text after the prefix
    // is the JSON parser's own, so it is left out of the comparison; the same form is used below
    // wherever a system or library reason follows.
    EXPECT_EQ(install::read_installer_profile(broken.opened, "Forge").error().message.rfind("解析安装器中的 install_profile.json 失败: ", 0), 0u);
}

// Several entries come out in one pass over the archive, asked before each entry whether to go on:
// a cancel between two entries ends the pass there, and nothing after it is written.
TEST(InstallerArchive, ManyEntriesInOnePassThatStopsBetweenEntries) {
    ZipBuilder zip;
    // Each entry's content is its own number, so a file written from the wrong entry would be
    // noticed.
    for (int i = 0; i < 6; ++i) zip.add(fmt::format("data/{}.bin", i), std::to_string(i));
    Archive archive(zip);
    const fs::path out = archive.dir.path() / "out";
    const std::map<std::string, fs::path> wanted{{"data/1.bin", out / "1"}, {"data/4.bin", out / "4"}};
    int asked = 0;
    // The question is put for entries that are not wanted too. With 1 and 4 wanted, the pass asks
    // before 0, 1, 2, 3 and 4 and never comes to 5, which makes five.
    ASSERT_TRUE(archive.opened.extract_all(wanted, [&]() -> Result<void> {
        ++asked;
        return {};
    }));
    EXPECT_EQ(read_file(out / "1"), "1");
    EXPECT_EQ(read_file(out / "4"), "4");
    EXPECT_EQ(asked, 5);  // the pass ends once the last one wanted is out

    // The first pass left both files behind; without this the checks for what the stopped pass
    // wrote would see the old ones.
    fs::remove_all(out);
    asked = 0;
    // The fourth question comes before data/3.bin and is answered with an error. By then
    // data/1.bin has been written, and it stays, while data/4.bin is never reached. The caller
    // gets the callback's own error back unchanged.
    auto stopped = archive.opened.extract_all(wanted, [&]() -> Result<void> {
        if (++asked > 3) return fail("下载已取消");
        return {};
    });
    EXPECT_EQ(stopped.error().message, "下载已取消");
    EXPECT_TRUE(fs::exists(out / "1"));
    EXPECT_FALSE(fs::exists(out / "4"));
    // A wanted entry that the whole pass did not meet is an error that names it, so a caller need
    // not check each file afterwards.
    EXPECT_EQ(archive.opened.extract_all({{"data/9.bin", out / "9"}}, [] { return Result<void>(); }).error().message,
              "安装器缺少 data/9.bin");
}

TEST(InstallerProfile, TheRealNeoForgeProfile) {
    const fs::path real = REAL_FIXTURES / "2-loader-versions/neoforge-21.11.42/install_profile.json";
    ORVEL_NEED_REAL_FIXTURE(real);
    Archive archive(ZipBuilder().add("install_profile.json", read_file(real)));
    auto read = install::read_installer_profile(archive.opened, "NeoForge");
    ASSERT_TRUE(read) << read.error().message;
    const auto& profile = std::get<install::ProcessorProfile>(*read);
    EXPECT_EQ(profile.minecraft, "1.21.11");
    EXPECT_EQ(profile.document_entry, "version.json");
    ASSERT_EQ(profile.processors.size(), 2u);  // the server's EXTRACT_FILES is not the client's
    // A processor's name is the group and artifact of its jar without the version, followed by the
    // value after --task when there is one. Without the task these two would read the same in a
    // message, as they share a jar.
    EXPECT_EQ(install::processor_name(profile.processors[0]), "net.neoforged.installertools:installertools -> DOWNLOAD_MOJMAPS");
    EXPECT_EQ(install::processor_name(profile.processors[1]), "net.neoforged.installertools:installertools -> PROCESS_MINECRAFT_JAR");
    EXPECT_EQ(profile.data.size(), 4u);
    // The count is compared with the raw document, so a library that the reader silently dropped
    // would be noticed.
    EXPECT_EQ(profile.libraries.size(), Json(*parse_json(read_file(real)))["libraries"].size());
    // Every argument fills with the installer's own values and the profile's data.
    std::map<std::string, std::string> values;
    // The values only have to be there: this test asks whether each key is known, not what it
    // stands for.
    for (const auto& [key, value] : profile.data) values[key] = "<" + key + ">";
    // These keys come from the installation itself and not from the profile. A profile that uses a
    // key missing from both lists could not be run.
    for (const char* key : {"SIDE", "MINECRAFT_JAR", "MINECRAFT_VERSION", "ROOT", "INSTALLER", "LIBRARY_DIR"}) values[key] = "<x>";
    // An argument in square brackets is a coordinate, which the run turns into a path in the
    // libraries folder; it is no text with tokens and is left out here.
    for (const auto& processor : profile.processors)
        for (const auto& arg : processor.args)
            if (arg.front() != '[') {
                EXPECT_TRUE(install::fill_tokens(arg, values)) << arg;
            }
}

// A stand-in for java: a shell script that records how it was started and then does `body`.
fs::path fake_java(const TempDir& dir, const std::string& body) {
    // Each start appends its arguments to argv as one line, so the number of lines is the number
    // of starts over all runs of a test, while cwd holds only the latest folder. A second call
    // with the same folder replaces the script at the same path but leaves argv. The body sees -cp
    // as $1, the class path as $2, the main class as $3 and the processor's first own argument as
    // $4.
    fs::path script = dir.write("java", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"" + (dir.path() / "argv").string() + "\"\npwd > \"" +
                                            (dir.path() / "cwd").string() + "\"\n" + body + "\n");
    ::chmod(script.c_str(), 0755);
    return script;
}

// Runs run_processors against a game folder of its own, with the java script, its records and the
// installer kept apart in tools. The order of the members matters: log refers to diagnostics, and
// endpoints is read from services, so each must come after what it uses. Tests change timings or
// mappings and then call run, which picks the new values up.
class ProcessorRunTest : public ::testing::Test {
protected:
    TempDir tools;
    TempDir game;
    EventRecorder events;
    DiagnosticsBuffer diagnostics;
    download::DownloadLog log{diagnostics};
    std::atomic<bool> cancel{false};
    // The limit is far above what an ordinary test needs, so only a test that lowers it can run
    // into it. The one second tick is what the ticker test counts against.
    InstallTimings timings = [] {
        InstallTimings t = loader_test_timings().install;
        t.installer_limit = std::chrono::seconds(60);
        t.installer_tick = std::chrono::seconds(1);
        return t;
    }();
    FakeGameServices services;
    InstallEndpoints endpoints = services.endpoints();
    http::Client client{{.user_agent = http::BROWSER_USER_AGENT, .connect_limit = std::chrono::seconds(5)}};
    // The address and SHA-1 of the game's client mappings, empty unless a test sets them. When
    // empty, a run has no other source for the mappings than the processor.
    std::optional<std::pair<std::string, std::string>> mappings;
    fs::path libraries() const { return game.path() / "libraries"; }
    // The archive's data files are unpacked here for the time of a run.
    fs::path work() const { return game.path() / "versions/1.20.1/downloads/forge-installer-data"; }

    void SetUp() override {
        // The tool's jar needs a real manifest, because its main class is read from it. The
        // dependency only has to exist: its bytes are no archive, and the runs that name it still
        // succeed.
        game.write("libraries/t/tool/1/tool-1.jar",
                   ZipBuilder().add("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: t.Main\r\n\r\n").bytes());
        game.write("libraries/t/dep/2/dep-2.jar", "a dependency");
    }

    static install::ProcessorProfile profile(std::vector<install::ProfileProcessor> processors,
                                             std::vector<std::pair<std::string, std::string>> data = {}) {
        install::ProcessorProfile p;
        p.minecraft = "1.20.1";
        p.document_entry = "version.json";
        p.data = std::move(data);
        p.processors = std::move(processors);
        return p;
    }
    // The archive is written anew to the same path on each call, and the download environment is
    // built per call too, so consecutive runs in one test share only the folders, the logs and the
    // events. The default archive holds one entry that no profile asks for.
    Result<void> run(const fs::path& java, const install::ProcessorProfile& p, const ZipBuilder& archive = ZipBuilder().add("x", "y")) {
        const fs::path path = archive.write(tools.path() / "installer.jar");
        auto opened = install::InstallerArchive::open(path);
        if (!opened) return tl::unexpected(opened.error());
        download::DownloadEnv downloads{client, endpoints, timings, download::installation_mirror_bases(endpoints), events, log, cancel};
        // The game's jar is passed as a path only. No test here creates it, so the run must not
        // insist on it before it starts a processor.
        install::ProcessorRun r{*opened, p, "Forge", java.string(), game.path(), game.path() / "versions/1.20.1/1.20.1.jar", work(),
                                downloads, mappings};
        return install::run_processors(r);
    }
    // When no processor was ever started the file does not exist, the stream fails at once and the
    // list is empty. Tests rely on this to show that nothing ran.
    Strings argv_lines() const {
        Strings out;
        std::ifstream in(tools.path() / "argv");
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
};

TEST_F(ProcessorRunTest, EachProcessorGetsItsClassPathItsMainClassAndItsFilledArguments) {
    // The fifth argument is the value after --bin, the file unpacked from the archive. Copying it
    // out is the only way to look at it later, as the run removes its working folder.
    const auto java = fake_java(tools, "cat \"$5\" > \"" + (tools.path() / "extracted").string() + "\"");
    install::ProfileProcessor tool{"t:tool:1",
                                   {"t:dep:2", "t:tool:1"},
                                   {"--bin", "{BIN}", "--lit", "{LIT}", "--lib", "{LIB}", "--root", "{ROOT}/x", "--coord", "[g:a:1:c@txt]",
                                    "--side", "{SIDE}", "--game", "{MINECRAFT_VERSION}", "--jar", "{MINECRAFT_JAR}", "--dir", "{LIBRARY_DIR}",
                                    "--installer", "{INSTALLER}", "'{quoted}'"},
                                   {}};
    // One of each kind of data value: a path inside the archive becomes the unpacked file's path,
    // a quoted text stands as written without its quotes, and a coordinate in brackets becomes a
    // path in the libraries folder.
    auto result = run(java, profile({tool}, {{"BIN", "/data/client.lzma"}, {"LIT", "'1.20.1-20230612'"}, {"LIB", "[a.b:c:1@zip]"}}),
                      ZipBuilder().add("data/client.lzma", "patch bytes"));
    ASSERT_TRUE(result) << result.error().message;
    const std::string l = libraries().string();
    // The processor's own jar comes first on the class path and appears once, although its list
    // names it again after the dependency. [g:a:1:c@txt] becomes g/a/1/a-1-c.txt: the classifier
    // goes behind the version and the part after @ replaces the jar extension. The doubled braces
    // are fmt's way to write {quoted}, which arrives unfilled because it was quoted.
    EXPECT_EQ(argv_lines(),
              Strings{fmt::format("-cp {0}/t/tool/1/tool-1.jar:{0}/t/dep/2/dep-2.jar t.Main --bin {1}/data/client.lzma --lit 1.20.1-20230612 "
                                  "--lib {0}/a/b/c/1/c-1.zip --root {2}/x --coord {0}/g/a/1/a-1-c.txt --side client --game 1.20.1 "
                                  "--jar {2}/versions/1.20.1/1.20.1.jar --dir {0} --installer {3} {{quoted}}",
                                  l, work().string(), game.path().string(), (tools.path() / "installer.jar").string())});
    // The archive's file was there while the processor ran, in the game folder as working folder,
    // and its working copy is gone after the run.
    EXPECT_EQ(read_file(tools.path() / "extracted"), "patch bytes");
    // pwd ends its line with a break, which is cut off before the comparison. Both sides are made
    // canonical, since the temporary folder may itself be reached through a link and the shell may
    // report the other spelling.
    EXPECT_EQ(fs::canonical(read_file(tools.path() / "cwd").substr(0, read_file(tools.path() / "cwd").size() - 1)), fs::canonical(game.path()));
    EXPECT_FALSE(fs::exists(work()));
    EXPECT_NE(diagnostics.text().find("运行 Forge 处理器 (1/1) t:tool: "), std::string::npos);
}

TEST_F(ProcessorRunTest, WhatStopsARunBeforeAnyProcessorStarts) {
    const auto java = fake_java(tools, "exit 0");
    tools.write("mine.txt", "not the installer's to remove");
    struct Case {
        const char* name;
        install::ProcessorProfile profile;
        std::string message;
    };
    // Each case is wrong in one thing only and would otherwise run. The messages differ in kind:
    // what the profile says wrongly is an invalid configuration, while a file that should be in
    // the libraries folder is reported missing with its full path, so the user can tell which one
    // it is.
    const std::vector<Case> cases = {
        {"a data path out of the folder", profile({{"t:tool:1", {}, {}, {}}}, {{"BIN", "/../../escape"}}),
         "Forge 安装配置无效: data.BIN: /../../escape"},
        {"a data file the archive lacks", profile({{"t:tool:1", {}, {}, {}}}, {{"BIN", "/data/none.lzma"}}), "安装器缺少 data/none.lzma"},
        {"an unknown token", profile({{"t:tool:1", {}, {"{NOPE}"}, {}}}),
         "Forge 安装配置无效: t:tool: {NOPE}"},
        {"a missing dependency", profile({{"t:tool:1", {"t:gone:3"}, {}, {}}}),
         fmt::format("Forge 处理器 t:tool 缺少文件: {}/t/gone/3/gone-3.jar", libraries().string())},
        {"a missing jar", profile({{"t:other:1", {}, {}, {}}}),
         fmt::format("Forge 处理器 t:other 缺少文件: {}/t/other/1/other-1.jar", libraries().string())},
        {"a jar that is no coordinate", profile({{"../../x", {}, {}, {}}}), "Forge 安装配置无效: ../../x: jar ../../x"},
        {"an output outside the game folder", profile({{"t:tool:1", {}, {}, {{(tools.path() / "mine.txt").string(), "'0000'"}}}}),
         fmt::format("Forge 安装配置无效: t:tool: outputs {}", (tools.path() / "mine.txt").string())},
    };
    // All cases share one argv file, so the single check after the loop covers every one of them.
    for (const auto& c : cases) {
        auto result = run(java, c.profile);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().message, c.message) << c.name;
    }
    // The jar is there and is a proper archive, but its manifest names no class to start, which is
    // found only when the manifest is read.
    game.write("libraries/t/plain/1/plain-1.jar", ZipBuilder().add("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n").bytes());
    EXPECT_EQ(run(java, profile({{"t:plain:1", {}, {}, {}}})).error().message,
              fmt::format("Forge 处理器 t:plain 的 jar 没有 Main-Class: {}/t/plain/1/plain-1.jar", libraries().string()));
    EXPECT_TRUE(argv_lines().empty());
    EXPECT_EQ(read_file(tools.path() / "mine.txt"), "not the installer's to remove");
}

TEST_F(ProcessorRunTest, FailuresNameTheProcessorWithTheTailOfItsOutput) {
    // Both streams are written in turn, twenty lines each, so the test also shows that the two are
    // kept apart and each is read to its end.
    auto java = fake_java(tools, "i=0; while [ $i -lt 20 ]; do echo out$i; echo err$i >&2; i=$((i+1)); done; exit 3");
    install::ProfileProcessor tool{"t:tool:1", {}, {"--task", "BUILD"}, {}};
    auto failed = run(java, profile({tool}));
    ASSERT_FALSE(failed);
    std::string out, errs;
    for (int i = 5; i < 20; ++i) {
        out += (i == 5 ? "" : "\n") + fmt::format("out{}", i);
        errs += (i == 5 ? "" : "\n") + fmt::format("err{}", i);
    }
    EXPECT_EQ(failed.error().message, fmt::format("Forge 安装器执行失败，处理器 t:tool -> BUILD 退出码: 3\n{}\n{}", out, errs));
    // The diagnostics start at out0, a line the message has already cut, so the full output is to
    // be found there.
    EXPECT_NE(diagnostics.text().find("Forge 处理器 t:tool -> BUILD 失败，退出码 3\n--- stdout ---\nout0\n"), std::string::npos);

    // A process ended by a signal has no exit code of its own and is reported as -1. It printed
    // nothing, so the tails after the first line are empty.
    auto killed = run(fake_java(tools, "kill -9 $$"), profile({tool}));
    EXPECT_EQ(killed.error().message.rfind("Forge 安装器执行失败，处理器 t:tool -> BUILD 退出码: -1\n", 0), 0u) << killed.error().message;
    // A java that cannot be started has its own message, apart from one that ran and failed; the
    // system's reason follows the prefix.
    auto missing = run(tools.path() / "no-such-java", profile({tool}));
    EXPECT_EQ(missing.error().message.rfind("启动 Forge 处理器 t:tool -> BUILD 失败: ", 0), 0u) << missing.error().message;
}

TEST_F(ProcessorRunTest, OutputsAreCheckedAfterTheRunAndARightOneSkipsIt) {
    const fs::path made = libraries() / "g/out/1/out-1.jar";
    const std::string right = "right output";
    // Both sides of an output may need resolving: the key is a coordinate that becomes a path, and
    // the value is a token whose data entry is a quoted hash.
    install::ProfileProcessor tool{"t:tool:1", {}, {"--output", "{OUT}"}, {{"[g:out:1]", "{OUT_SHA}"}}};
    auto p = profile({tool}, {{"OUT", "[g:out:1]"}, {"OUT_SHA", "'" + sha1(right) + "'"}});

    // The script succeeds with exit code 0, yet the run fails: the hash of what it wrote decides.
    // The wrong file is removed, so that later work cannot take it for the finished library.
    auto wrong = run(fake_java(tools, "mkdir -p \"$(dirname \"$5\")\"; printf 'wrong' > \"$5\""), p);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().message,
              fmt::format("Forge 处理器 t:tool 的输出 {} 校验失败: SHA-1 不符（预期 {}，实际 {}）", made.string(), sha1(right), sha1("wrong")));
    EXPECT_FALSE(fs::exists(made));
    // An exit code of 0 without the promised file is a failure too, with a message different from
    // that of a wrong hash.
    auto none = run(fake_java(tools, "exit 0"), p);
    EXPECT_EQ(none.error().message, fmt::format("Forge 处理器 t:tool 没有生成输出 {}", made.string()));

    ASSERT_TRUE(run(fake_java(tools, "mkdir -p \"$(dirname \"$5\")\"; printf '" + right + "' > \"$5\""), p));
    const std::size_t started = argv_lines().size();
    // This script would fail if it were started, so success together with an unchanged number of
    // starts shows that the existing output was accepted.
    ASSERT_TRUE(run(fake_java(tools, "exit 9"), p));
    EXPECT_EQ(argv_lines().size(), started);  // already right: not run again
    EXPECT_NE(diagnostics.text().find("Forge 处理器 (1/1) t:tool: 输出已在且校验相符，跳过"), std::string::npos);
}

// Processors make libraries: an output anywhere else in the game folder (a version's document, a
// world), however it is written, refuses the run before anything starts, and the file stays.
TEST_F(ProcessorRunTest, AnOutputOutsideTheLibrariesIsRefusedAndNothingIsTouched) {
    const auto java = fake_java(tools, "exit 0");
    game.write("versions/1.21.1/1.21.1.json", "the player's version");
    game.write("saves/World/level.dat", "the player's world");
    fs::create_directories(libraries() / "net");
    // The path libraries/net/saves/World/level.dat looks as if it lay inside the libraries folder,
    // but the link leads to the saves. Comparing the text of the paths alone would let it through.
    fs::create_directory_symlink(game.path() / "saves", libraries() / "net/saves");
    const std::string g = game.path().string();
    struct Case {
        const char* output;
        std::string named;  // as the refusal names it
    };
    // A relative output counts from the game folder, the processors' working folder. The message
    // keeps the .. as the profile wrote it, so the entry can be found there. The last case gives
    // no usable path at all, so the entry is named with its hash instead.
    for (const Case& c : {Case{"{ROOT}/versions/1.21.1/1.21.1.json", g + "/versions/1.21.1/1.21.1.json"},
                          Case{"{ROOT}/saves/World/level.dat", g + "/saves/World/level.dat"},
                          Case{"saves/World/level.dat", g + "/saves/World/level.dat"},
                          Case{"{LIBRARY_DIR}/../versions/1.21.1/1.21.1.json", libraries().string() + "/../versions/1.21.1/1.21.1.json"},
                          Case{"{LIBRARY_DIR}/net/saves/World/level.dat", libraries().string() + "/net/saves/World/level.dat"},
                          Case{"[..:..:..]", ""}}) {
        // The hash matches none of the files, so these outputs cannot be taken as already made and
        // skipped; the refusal has to come from the place.
        install::ProfileProcessor tool{"t:tool:1", {}, {}, {{c.output, "'0000000000000000000000000000000000000000'"}}};
        auto result = run(java, profile({tool}));
        ASSERT_FALSE(result) << c.output;
        const std::string expected = c.named.empty() ? fmt::format("Forge 安装配置无效: t:tool: outputs {}: '0000000000000000000000000000000000000000'", c.output)
                                                     : "Forge 安装配置无效: t:tool: outputs " + c.named;
        EXPECT_EQ(result.error().message, expected) << c.output;
    }
    EXPECT_TRUE(argv_lines().empty());
    EXPECT_EQ(read_file(game.path() / "versions/1.21.1/1.21.1.json"), "the player's version");
    EXPECT_EQ(read_file(game.path() / "saves/World/level.dat"), "the player's world");
}

// A wrong output is removed only when this run wrote it: one that was there before and that the
// processor left alone stays, before the run and after it.
TEST_F(ProcessorRunTest, AWrongOutputIsRemovedOnlyWhenThisRunWroteIt) {
    const fs::path kept = libraries() / "g/kept/1/kept-1.jar";
    game.write("libraries/g/kept/1/kept-1.jar", "was here before");
    install::ProfileProcessor tool{"t:tool:1", {}, {}, {{"[g:kept:1]", "'" + sha1("what it should be") + "'"}}};
    // The script touches nothing, so the old file still has the wrong hash afterwards and the run
    // fails, but the file is not this run's work and must stay.
    auto untouched = run(fake_java(tools, "exit 0"), profile({tool}));
    ASSERT_FALSE(untouched);
    EXPECT_EQ(untouched.error().message, fmt::format("Forge 处理器 t:tool 的输出 {} 校验失败: {}", kept.string(),
                                                     install::sha1_mismatch(sha1("what it should be"), sha1("was here before"))));
    EXPECT_EQ(read_file(kept), "was here before");
    EXPECT_EQ(argv_lines().size(), 1u);  // it ran: what was there was not taken for its output

    // Now the script overwrites the same path, which makes the wrong content this run's own, and
    // it is removed.
    auto rewritten = run(fake_java(tools, "printf 'wrong' > '" + kept.string() + "'"), profile({tool}));
    ASSERT_FALSE(rewritten);
    EXPECT_FALSE(fs::exists(kept));
}

// The archive's data files come out in one pass over it, however many there are, and that pass is
// inside the step's time limit.
TEST_F(ProcessorRunTest, DataFilesComeOutInOnePassInsideTheLimit) {
    ZipBuilder archive;
    std::vector<std::pair<std::string, std::string>> data;
    // The number of entries is large so that going through the archive once per file would cost
    // noticeably more than the single pass.
    for (int i = 0; i < 3000; ++i) {
        archive.add(fmt::format("data/{}.bin", i), std::to_string(i));
        data.emplace_back(fmt::format("D{}", i), fmt::format("/data/{}.bin", i));
    }
    // The first and the last entry are printed one after the other: 0 and 2999 give 02999, which
    // shows that both ends of the pass were written before the processor started.
    const auto java = fake_java(tools, "cat \"$4\" \"$5\" > '" + (tools.path() / "seen").string() + "'");
    install::ProfileProcessor tool{"t:tool:1", {}, {"{D0}", "{D2999}"}, {}};
    auto result = run(java, profile({tool}, data), archive);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(read_file(tools.path() / "seen"), "02999");

    // With no time at all the limit has passed before the processor's turn, so argv still has the
    // one line of the first run. The message speaks of 15 minutes whatever the limit is set to,
    // here and in the ticker test.
    timings.installer_limit = std::chrono::milliseconds(0);
    EXPECT_EQ(run(java, profile({tool}, data), archive).error().message, "Forge 安装器超时（15 分钟），已放弃等待");
    EXPECT_EQ(argv_lines().size(), 1u);
}

// The mappings a DOWNLOAD_MOJMAPS processor would fetch from the game's host alone come through the
// mirrors when the game's document names them; the processor runs only when that fails.
TEST_F(ProcessorRunTest, TheGamesClientMappingsComeThroughTheMirrors) {
    const std::string text = "# client mappings\nnet.minecraft.Main -> a:\n";
    const std::string url = services.origin(Origin::data) + "/v1/objects/" + sha1(text) + "/client.txt";
    services.publish(url, text);
    // Only the game's own address fails. A success below can therefore come only from a mirror.
    services.route(url).fail_with(503);  // the game's host is out of reach; its mirror is not
    mappings = std::make_pair(url, sha1(text));
    const fs::path output = libraries() / "net/minecraft/client/1.20.1/client-1.20.1-mappings.txt";
    // The run recognises this step by its --task value and takes the place to write to from
    // --output, so a download done in its stead must leave the file at the path {MOJMAPS} resolves
    // to.
    install::ProfileProcessor download{"t:tool:1", {}, {"--task", "DOWNLOAD_MOJMAPS", "--version", "1.20.1", "--side", "{SIDE}", "--output", "{MOJMAPS}"}, {}};
    auto p = profile({download}, {{"MOJMAPS", "[net.minecraft:client:1.20.1:mappings@txt]"}});
    // If the processor were started it would fail the run, so success already means it was
    // replaced; the empty argv confirms it.
    const auto java = fake_java(tools, "exit 1");
    ASSERT_TRUE(run(java, p));
    EXPECT_EQ(read_file(output), text);
    EXPECT_TRUE(argv_lines().empty());

    // No mirror has them either: the processor fetches them itself.
    fs::remove(output);
    // The game's host still answers 503 from above, so with both mirrors failing no address is
    // left and the processor is started. Its exit code 1 then becomes the error, and the failed
    // downloads do not show in the message.
    services.route(services.mirror_url(1, url)).fail_with(404);
    services.route(services.mirror_url(2, url)).fail_with(404);
    auto failed = run(java, p);
    EXPECT_EQ(failed.error().message.rfind("Forge 安装器执行失败，处理器 t:tool -> DOWNLOAD_MOJMAPS 退出码: 1", 0), 0u);
    EXPECT_EQ(argv_lines().size(), 1u);
}

TEST_F(ProcessorRunTest, TickerReportsWhileProcessorsRunAndTheLimitGivesUp) {
    install::ProfileProcessor tool{"t:tool:1", {}, {}, {}};
    // Two processors of 1.3 seconds make about 2.6 seconds, so a tick each second gives two
    // reports, and a third is allowed for on a slow machine. The clock runs over the whole step
    // and does not start again with the second processor.
    ASSERT_TRUE(run(fake_java(tools, "sleep 1.3"), profile({tool, tool})));
    std::vector<long> seconds;
    for (const auto& p : events.payloads("download-progress")) {
        std::string stage = p["stage"];
        EXPECT_EQ(p["progress"], 97);
        const std::string head = "正在运行 Forge 安装器（已用 ";
        ASSERT_EQ(stage.rfind(head, 0), 0u) << stage;
        // stol stops at the first character that is no digit, so it reads the seconds and leaves
        // the rest of the sentence.
        seconds.push_back(std::stol(stage.substr(head.size())));
        EXPECT_NE(stage.find(" 秒，下载依赖库中，请耐心等待）"), std::string::npos) << stage;
    }
    ASSERT_FALSE(seconds.empty());
    EXPECT_LE(seconds.size(), 3u);
    // The first report cannot come before one second has passed, the second not before two, and so
    // on. There is no upper bound, since a busy machine may report late.
    for (std::size_t i = 0; i < seconds.size(); ++i) EXPECT_GE(seconds[i], static_cast<long>(i + 1));

    // The reports of the first run must go, or the check for none at the end would count them.
    events.clear();
    // The limit of 300 ms lies below the one second tick, so this run has to end before a single
    // report is due.
    timings.installer_limit = std::chrono::milliseconds(300);
    const auto started = std::chrono::steady_clock::now();
    // Giving up must come well before the processor ends; the wide gap between the limit and the
    // bound keeps a loaded machine from blurring the two.
    auto slow = run(fake_java(tools, "exec sleep 6"), profile({tool}));
    EXPECT_EQ(slow.error().message, "Forge 安装器超时（15 分钟），已放弃等待");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(4500));
    EXPECT_TRUE(events.payloads("download-progress").empty());
}

// Calls the pre-fetch and the later check on a folder of its own, with one local server as the
// only source. env refers to the members above it, so it has to be declared after them. Its list
// of mirrors is empty, so a failed address has no second source and the errors can be compared
// exactly.
class Prefetch : public ::testing::Test {
protected:
    FakeHttpServer server;
    TempDir dir;
    EventRecorder events;
    DiagnosticsBuffer diagnostics;
    download::DownloadLog log{diagnostics};
    std::atomic<bool> cancel{false};
    http::Client client{{.user_agent = http::BROWSER_USER_AGENT, .connect_limit = std::chrono::seconds(5)}};
    // Only the Forge repository is redirected to the local server. A library at the public Forge
    // address is fetched from below /forge, while the server's own addresses are used as given.
    InstallEndpoints endpoints = [this] {
        InstallEndpoints e;
        e.forge_maven = server.url("/forge");
        return e;
    }();
    InstallTimings timings = loader_test_timings().install;
    download::DownloadEnv env{client, endpoints, timings, {}, events, log, cancel};
    fs::path game_dir() const { return dir.path() / "game"; }
    // The archive is taken by value because the profile entry is added to it here. The libraries
    // are handed over separately, so that entry can stay an empty object.
    Result<void> prefetch(const Json& libraries, ZipBuilder archive = ZipBuilder()) {
        archive.add("install_profile.json", "{}");
        auto opened = install::InstallerArchive::open(archive.write(dir.path() / "installer.jar"));
        if (!opened) return tl::unexpected(opened.error());
        return install::predownload_installer_libs(*opened, libraries, game_dir(), "Forge", env);
    }
    // The name is set to the path, so both parts of a message show the same text. Without a hash
    // the key is left out altogether and not set to null.
    static Json library(const std::string& path, const std::string& url, std::optional<std::string> sha1) {
        Json artifact = {{"path", path}, {"url", url}};
        if (sha1) artifact["sha1"] = *sha1;
        return {{"name", path}, {"downloads", {{"artifact", artifact}}}};
    }
    // Each report becomes the text and the number in one string, so their order and content are
    // checked in a single comparison.
    Strings stages() const {
        Strings out;
        for (const auto& p : events.payloads("download-progress")) out.push_back(p["stage"].get<std::string>() + "|" + p["progress"].dump());
        return out;
    }
};

// A document may give its hash in capitals.
std::string upper_sha1(const std::string& bytes) {
    std::string upper = sha1(bytes);
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

TEST_F(Prefetch, TakesWhatIsMissingOrDifferentFromTheArchiveOrTheRepository) {
    const std::string good = "good library", fresh = "fresh library", changed = "changed library", carried = "the loader's own jar";
    server.serve("/m/present.jar", good);
    server.serve("/m/fresh.jar", fresh);
    server.serve("/m/changed.jar", changed);
    server.serve("/forge/a/public.jar", "on the forge maven");
    // Three files are there beforehand: one with the right hash, one with a wrong hash, and one
    // whose entry has no hash to compare with. Only the second may be replaced.
    dir.write("game/libraries/a/present.jar", good);
    dir.write("game/libraries/a/changed.jar", "an older copy");
    dir.write("game/libraries/a/unhashed.jar", "kept as it is");
    // The address of unhashed.jar is not served, so an attempt to fetch it would fail the test.
    // The hash in capitals has to match the same bytes as one in small letters. generated.jar has
    // neither an address nor a copy in the archive and is passed over without an error, since a
    // processor is to make it.
    Json libraries = {library("a/present.jar", server.url("/m/present.jar"), sha1(good)),
                      library("a/fresh.jar", server.url("/m/fresh.jar"), sha1(fresh)),
                      library("a/changed.jar", server.url("/m/changed.jar"), upper_sha1(changed)),
                      library("a/unhashed.jar", server.url("/m/unhashed.jar"), std::nullopt),
                      library("a/carried.jar", "", sha1(carried)),              // inside the archive
                      library("a/public.jar", "https://maven.minecraftforge.net/a/public.jar", std::nullopt),
                      library("a/generated.jar", "", std::nullopt),            // made by a processor
                      {{"name", "no artifact"}}};
    auto err = diagnostics.from_now();
    // The second archive entry points out of the folder, but no library names it. Only entries
    // that a library asks for are taken, so it has no effect.
    auto result = prefetch(libraries, ZipBuilder().add("maven/a/carried.jar", carried).add("maven/../escape.jar", "never"));
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(read_file(game_dir() / "libraries/a/fresh.jar"), fresh);
    EXPECT_EQ(read_file(game_dir() / "libraries/a/changed.jar"), changed);
    EXPECT_EQ(read_file(game_dir() / "libraries/a/unhashed.jar"), "kept as it is");
    EXPECT_EQ(read_file(game_dir() / "libraries/a/carried.jar"), carried);
    EXPECT_EQ(read_file(game_dir() / "libraries/a/public.jar"), "on the forge maven");
    EXPECT_FALSE(fs::exists(game_dir() / "libraries/a/generated.jar"));
    EXPECT_EQ(server.requests_to("/m/present.jar").size(), 0u);
    EXPECT_EQ(server.requests_to("/m/fresh.jar").size(), 1u);
    // The number is the place in the list and not a count of downloads: 1 and 4 are already there,
    // and 7 and 8 have nothing to fetch, so none of these is reported. The copy from the archive
    // at 5 is reported like a download.
    EXPECT_EQ(stages(), (Strings{"下载 Forge 依赖库 (2/8)|96", "下载 Forge 依赖库 (3/8)|96", "下载 Forge 依赖库 (5/8)|96",
                                 "下载 Forge 依赖库 (6/8)|96"}));
    // Six of the eight are in place at the end, among them the two that were there before. The one
    // still to be made and the entry without a usable coordinate do not count.
    EXPECT_NE(err.text().find("Forge 依赖库预下载完成 (6/8)"), std::string::npos);
}

// A library whose place would leave the libraries folder refuses the installation, naming it,
// however the place is written; nothing is fetched or written for it, nor for any library after it.
TEST_F(Prefetch, ALibraryPlaceOutsideTheLibrariesRefusesTheInstallation) {
    server.serve("/m/x.jar", "x");
    struct Case {
        Json entry;
        std::string named, path;
    };
    const auto by_path = [&](const std::string& path) { return library(path, server.url("/m/x.jar"), std::nullopt); };
    // Backslashes count as separators too, although they are ordinary characters in a file name
    // here. In the last two cases the path is built from the name: dots in the group become
    // slashes, so ..:..:.. gives two slashes from the group, one separator, then ../../ and the
    // file ..-...jar. The message shows the path before any tidying.
    for (const Case& c : {Case{by_path("../escape.jar"), "../escape.jar", "../escape.jar"},
                          Case{by_path("/abs/escape.jar"), "/abs/escape.jar", "/abs/escape.jar"},
                          Case{by_path("a\\..\\..\\escape.jar"), "a\\..\\..\\escape.jar", "a\\..\\..\\escape.jar"},
                          Case{by_path("a/../../escape.jar"), "a/../../escape.jar", "a/../../escape.jar"},
                          Case{Json{{"name", "..:..:.."}}, "..:..:..", "///../../..-...jar"},
                          Case{Json{{"name", "a:b:../../../escape"}}, "a:b:../../../escape", "a/b/../../../escape/b-../../../escape.jar"}}) {
        // The second library is a good one at the same address. It is never fetched, so the count
        // of zero requests below holds for both.
        auto result = prefetch(Json{c.entry, library("a/after.jar", server.url("/m/x.jar"), std::nullopt)});
        ASSERT_FALSE(result) << c.entry.dump();
        EXPECT_EQ(result.error().message, fmt::format("Forge 依赖库 {} 的路径 {} 不在 libraries 文件夹内，已拒绝安装，请选择其他 Forge 版本", c.named, c.path));
    }
    EXPECT_EQ(server.requests_to("/m/x.jar").size(), 0u);
    EXPECT_FALSE(fs::exists(dir.path() / "escape.jar"));
    EXPECT_FALSE(fs::exists(game_dir() / "libraries/a/after.jar"));
}

// A link where the archive's maven/ folder should carry a library is named as such, never taken for
// a library the network failed to bring; so is a folder or a dangling link where a library should be.
TEST_F(Prefetch, ALinkWhereALibraryShouldBeIsNamed) {
    // The library has no address, so without a look at the kind of entry it would pass for one
    // that a processor makes and the fault would come out much later.
    auto linked = prefetch(Json{library("a/carried.jar", "", std::nullopt)}, ZipBuilder().add_symlink("maven/a/carried.jar", "/etc/passwd"));
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error().message, "Forge 安装器中的 maven/a/carried.jar 是链接或特殊文件，不是依赖库文件，已拒绝安装，请选择其他 Forge 版本");
    EXPECT_FALSE(fs::exists(game_dir() / "libraries/a/carried.jar"));

    fs::create_directories(game_dir() / "libraries/a/folder.jar");
    fs::create_directories(game_dir() / "libraries/b");
    // The target does not exist. A test for existence follows links and would call this place
    // empty, so the link itself has to be looked at.
    fs::create_symlink(dir.path() / "nowhere", game_dir() / "libraries/b/dangling.jar");
    for (const char* path : {"a/folder.jar", "b/dangling.jar"}) {
        // These libraries have no address, and still a blocked place is an error: nothing could be
        // written there later either. The message gives the full path, as the user has to remove
        // it.
        auto in_place = install::check_libraries_in_place(Json{{"libraries", {library(path, "", std::nullopt)}}}, game_dir(), "Forge");
        ASSERT_FALSE(in_place) << path;
        EXPECT_EQ(in_place.error().message, fmt::format("Forge 依赖库 {} 的位置上是链接、文件夹或特殊文件，不是文件，请删除它后重试: {}", path,
                                                        (game_dir() / "libraries" / path).string()));
    }
    // A library that has an address and is not there is counted, and the message gives the number
    // and no names.
    const Json gone{{"libraries", {library("c/gone.jar", "https://x.test/c/gone.jar", std::nullopt)}}};
    auto missing = install::check_libraries_in_place(gone, game_dir(), "Forge");
    EXPECT_EQ(missing.error().message, "仍有 1 个 Forge 依赖库无法下载，已停止安装以避免启动资源缺失，请检查网络后重试");
}

TEST_F(Prefetch, ArchiveAndLibraryFailures) {
    // A file that cannot be opened and one that opens but is no archive give different messages,
    // each followed by the library's own reason.
    EXPECT_EQ(install::InstallerArchive::open(dir.path() / "absent.jar").error().message.rfind("打开安装器失败: ", 0), 0u);
    dir.write("not-a-zip.jar", "plain text, no archive");
    EXPECT_EQ(install::InstallerArchive::open(dir.path() / "not-a-zip.jar").error().message.rfind("解析安装器失败: ", 0), 0u);

    // A carried file that is not what the document says is not used.
    auto bad_copy = prefetch(Json{library("a/carried.jar", "", sha1("the real one"))}, ZipBuilder().add("maven/a/carried.jar", "another"));
    EXPECT_EQ(bad_copy.error().message,
              fmt::format("预下载 Forge 依赖库 a/carried.jar 失败: 从安装器提取 maven/a/carried.jar 失败: SHA-1 不符（预期 {}，实际 {}）",
                          sha1("the real one"), sha1("another")));
    EXPECT_FALSE(fs::exists(game_dir() / "libraries/a/carried.jar"));

    server.serve("/m/gone.jar", "").fail_with(404);
    server.serve("/m/stalls.jar", std::string(5000, 's')).stall(std::chrono::seconds(10), 10);
    auto gone = prefetch(Json{library("a/gone.jar", server.url("/m/gone.jar"), std::nullopt)});
    EXPECT_EQ(gone.error().message,
              fmt::format("预下载 Forge 依赖库 a/gone.jar 失败: 下载文件失败 [{}]: HTTP 404 Not Found", server.url("/m/gone.jar")));
    // The transfer breaks off after it began, which is reported as a failure of the data and not
    // of the request. What had arrived must not remain under the library's name, where a later run
    // would find it.
    auto stalled = prefetch(Json{library("a/s.jar", server.url("/m/stalls.jar"), std::nullopt)});
    EXPECT_EQ(stalled.error().message.rfind("预下载 Forge 依赖库 a/s.jar 失败: 下载文件数据失败", 0), 0u) << stalled.error().message;
    EXPECT_FALSE(fs::exists(game_dir() / "libraries/a/s.jar"));

    // The flag is set last because it stays set for the rest of the test. Even an empty list
    // reports the cancellation, so it is asked before the libraries are gone through.
    cancel = true;
    EXPECT_EQ(prefetch(Json::array()).error().message, "下载已取消");
}

TEST(LegacyChecksums, OneOfTheListOrARepackedJarsOwnIndex) {
    TempDir dir;
    const std::string klass = "class bytes";
    // The index has one line per entry: the SHA-1, a space and the entry's name. Its line ends are
    // Windows ones, so the reader has to cope with the carriage return, or the name would not be
    // found in the jar.
    const std::string index = sha1(klass) + " scala/Predef.class\r\n";
    const fs::path repacked = dir.write("repacked.jar", ZipBuilder().add("scala/Predef.class", klass).add("checksums.sha1", index).bytes());
    const fs::path tampered =
        dir.write("tampered.jar", ZipBuilder().add("scala/Predef.class", "other bytes").add("checksums.sha1", index).bytes());
    const fs::path plain = dir.write("plain.jar", "plain bytes");
    // One match anywhere in the list is enough.
    EXPECT_TRUE(install::matches_checksums(plain, {"0000", sha1("plain bytes")}));
    EXPECT_FALSE(install::matches_checksums(plain, {"0000"}));
    // The list holds the hash of the index and not of the jar, as packing the same classes again
    // changes the jar's bytes. Two things then have to agree: the index must be a listed one, and
    // each entry it names must have the hash it gives.
    EXPECT_TRUE(install::matches_checksums(repacked, {sha1(index)}));
    // The index is the right one, but the class is not what it says.
    EXPECT_FALSE(install::matches_checksums(tampered, {sha1(index)}));
    // Here the class agrees with the index, but the index is not a listed one. A jar cannot vouch
    // for itself.
    EXPECT_FALSE(install::matches_checksums(repacked, {sha1("another index")}));
}

TEST(ProcessorJava, TheNewestJavaFound) {
    TempDir roots;
    // Compared as text, jdk-8.0.402 would come last and win; compared as numbers, 21 does. The
    // scripts print nothing, so the version can be told only from the folder's name.
    for (const char* folder : {"jdk-8.0.402", "jdk-21.0.2", "jdk-17.0.10"}) {
        auto java = roots.write(fs::path(folder) / "bin/java", "#!/bin/sh\n");
        ::chmod(java.c_str(), 0755);
    }
    // The lookup of environment variables always gives nothing, so a Java installed on the machine
    // that runs the test cannot get in by that way.
    launch::JavaSearchPlaces places{[](const char*) { return std::optional<std::string>(); }, {roots.path().string()}};
    EXPECT_EQ(install::processor_java(places), (roots.path() / "jdk-21.0.2/bin/java").string());
    launch::JavaSearchPlaces nothing{[](const char*) { return std::optional<std::string>(); }, {(roots.path() / "none").string()}};
    // With nothing found the bare command name is given, which leaves the search to the system
    // when the processor is started.
    EXPECT_EQ(install::processor_java(nothing), "java");
}

// Each call to merge first writes the game's document and then merges the loader into that same
// file, so every call starts from a fresh document. What merged reads back is the file and not a
// value returned by the merge.
class Merge : public ::testing::Test {
protected:
    TempDir dir;
    DiagnosticsBuffer diagnostics;
    fs::path version_dir() const { return dir.path() / "versions/Pack"; }
    Result<void> merge(const std::string& own, const Json& loader) {
        dir.write("versions/Pack/Pack.json", own);
        return install::merge_loader_document(version_dir(), "Pack", loader, "Forge", diagnostics);
    }
    SortedJson merged() const { return *parse_sorted_json(read_file(version_dir() / "Pack.json")); }
};

TEST_F(Merge, TheLoadersDocumentOnTopOfTheGamesAsTheGameReadsIt) {
    const std::string own = R"({"id":"1.7.10","mainClass":"net.minecraft.client.main.Main","minecraftArguments":"--username ${auth_player_name} --gameDir ${game_directory}",
        "libraries":[{"name":"com.google.guava:guava:15.0"},{"name":"com.mojang:authlib:1.5.21"},{"name":"org.lwjgl:lwjgl:3.3.1:natives-linux"}],
        "arguments":{"jvm":["-cp","${classpath}"]},"assetIndex":{"id":"1.7.10"},"downloads":{"client":{"url":"x"}}})";
    // The loader's document overlaps with the game's in each way that counts: a library in another
    // version, one that differs by its classifier, arguments in both the old and the new form, and
    // fields that must not survive the merge.
    Json loader = *parse_json(R"({"id":"1.7.10-Forge","inheritsFrom":"1.7.10","jar":"1.7.10","_comment_":["no"],
        "mainClass":"net.minecraft.launchwrapper.Launch",
        "minecraftArguments":"--username ${auth_player_name} --gameDir ${game_directory} --tweakClass cpw.mods.fml.common.launcher.FMLTweaker",
        "libraries":[{"name":"net.minecraftforge:forge:1.7.10"},{"name":"com.google.guava:guava:17.0"},{"name":"org.lwjgl:lwjgl:3.3.2"}],
        "arguments":{"jvm":["-Dfml=1"]},"type":"release"})");
    auto err = diagnostics.from_now();
    ASSERT_TRUE(merge(own, loader));
    SortedJson doc = merged();
    // The version keeps the name of its folder and takes neither the game's id nor the loader's,
    // since the document is looked up by that name.
    EXPECT_EQ(doc["id"], "Pack");
    EXPECT_EQ(doc["mainClass"], "net.minecraft.launchwrapper.Launch");
    // The loader's arguments already hold the game's options: they replace them, never join them.
    EXPECT_EQ(doc["minecraftArguments"], loader["minecraftArguments"]);
    // The loader's libraries come first, then those of the game that it does not bring itself. The
    // version does not count for this, so guava 17.0 pushes out 15.0. The classifier does: the
    // natives of lwjgl are a library other than lwjgl itself and stay, even at another version.
    EXPECT_EQ(doc["libraries"], (SortedJson{{{"name", "net.minecraftforge:forge:1.7.10"}},
                                            {{"name", "com.google.guava:guava:17.0"}},
                                            {{"name", "org.lwjgl:lwjgl:3.3.2"}},
                                            {{"name", "com.mojang:authlib:1.5.21"}},
                                            {{"name", "org.lwjgl:lwjgl:3.3.1:natives-linux"}}}));
    // Unlike the old single string, the newer argument lists are joined, the game's first and the
    // loader's after them.
    EXPECT_EQ(doc["arguments"]["jvm"], (SortedJson{"-cp", "${classpath}", "-Dfml=1"}));
    EXPECT_EQ(doc["assetIndex"], (SortedJson{{"id", "1.7.10"}}));
    EXPECT_EQ(doc["downloads"], (SortedJson{{"client", {{"url", "x"}}}}));
    // The merged document stands on its own. If inheritsFrom stayed, a reader would add the game's
    // parts a second time.
    for (const char* gone : {"inheritsFrom", "jar", "_comment_"}) EXPECT_FALSE(doc.contains(gone)) << gone;
    // The file is compared byte for byte with the pretty form, so its layout is fixed as well as
    // its content.
    EXPECT_EQ(read_file(version_dir() / "Pack.json"), dump_pretty(doc));
    EXPECT_NE(err.text().find("Forge 已合并进版本 Pack，mainClass: net.minecraft.launchwrapper.Launch\n"), std::string::npos);
}

// Forge 1.12.2 up to 14.23.5.2855 empties the game's logging and loads the game's log4j 2.8.1, which
// the lookup property does not reach: the game's configuration stays. 14.23.5.2860 brings log4j
// 2.15, and Forge's choice stands.
TEST_F(Merge, TheGamesLoggingStaysForAnOldLog4j) {
    const std::string own = R"({"id":"1.12.2","mainClass":"net.minecraft.client.main.Main","minecraftArguments":"--username x",
        "libraries":[{"name":"org.apache.logging.log4j:log4j-api:2.8.1"},{"name":"org.apache.logging.log4j:log4j-core:2.8.1"}],
        "logging":{"client":{"argument":"-Dlog4j.configurationFile=${path}","type":"log4j2-xml",
                             "file":{"id":"client-1.12.xml","sha1":"bd65e7d2e3c237be76cfbef4c2405033d7f91521","size":888,"url":"x"}}}})";
    const SortedJson game_logging = parse_sorted_json(own)->at("logging");
    struct Case {
        const char* build;
        std::vector<std::string> log4j;  // Forge's own log4j libraries
        bool game_logging_stays;
    };
    for (const auto& c : std::vector<Case>{{"14.23.5.2855", {}, true},
                                           {"14.23.5.2860", {"org.apache.logging.log4j:log4j-api:2.15.0",
                                                             "org.apache.logging.log4j:log4j-core:2.15.0"}, false}}) {
        SCOPED_TRACE(c.build);
        // Forge's logging is an empty object in both builds, so the version of log4j is the only
        // thing that can decide. In the first case the game's 2.8.1 remains in the merged list; in
        // the second Forge's 2.15.0 replaces it, as its libraries win over the game's.
        Json forge = {{"id", std::string("1.12.2-forge-") + c.build}, {"inheritsFrom", "1.12.2"},
                      {"mainClass", "net.minecraft.launchwrapper.Launch"}, {"logging", Json::object()},
                      {"libraries", Json::array({{{"name", std::string("net.minecraftforge:forge:1.12.2-") + c.build}}})}};
        for (const auto& name : c.log4j) forge["libraries"].push_back({{"name", name}});
        ASSERT_TRUE(merge(own, forge));
        EXPECT_EQ(merged()["logging"], c.game_logging_stays ? game_logging : SortedJson::object());
    }
}

TEST_F(Merge, AVersionDocumentThatCannotTakeTheLoaderIsLeftAsItIs) {
    const Json loader = {{"mainClass", "Boot"}};
    // This call comes before any use of merge, so the version has no document yet and the reading
    // itself fails.
    EXPECT_EQ(install::merge_loader_document(version_dir(), "Pack", loader, "Forge", diagnostics).error().message.rfind("读取原版 json 失败: ", 0), 0u);
    EXPECT_EQ(merge("{oops", loader).error().message.rfind("解析原版 json 失败: ", 0), 0u);
    // This text is valid JSON, so the parser accepts it; that it is no object has to be checked
    // separately, as nothing could be merged into it.
    EXPECT_EQ(merge("[1]", loader).error().message, "解析原版 json 失败: 不是 JSON 对象");
    EXPECT_EQ(read_file(version_dir() / "Pack.json"), "[1]");
    // Here the fault is on the loader's side, so the message speaks of the installer's
    // configuration and not of the game's document.
    EXPECT_EQ(merge("{}", Json::array()).error().message, "Forge 安装配置无效: versionInfo");
}

TEST_F(Merge, TheRealForgeDocument) {
    const fs::path real = REAL_FIXTURES / "2-loader-versions/forge-1.17.1-37.0.97/1.17.1-forge-37.0.97.json";
    ORVEL_NEED_REAL_FIXTURE(real);
    // The game's part is cut down to what the checks need: two libraries that Forge brings in
    // other versions, one that it does not, and one option with its value in each argument list.
    const std::string own = R"({"id":"1.17.1","mainClass":"net.minecraft.client.main.Main",
        "libraries":[{"name":"com.google.guava:guava:21.0"},{"name":"org.apache.commons:commons-lang3:3.5"},{"name":"com.mojang:brigadier:1.0.17"}],
        "arguments":{"game":["--username","${auth_player_name}"],"jvm":["-cp","${classpath}"]},"logging":{"client":{"argument":"-Dlog4j.configurationFile=${path}"}}})";
    Json forge = *parse_json(read_file(real));
    ASSERT_TRUE(merge(own, forge));
    SortedJson doc = merged();
    EXPECT_EQ(doc["mainClass"], "cpw.mods.bootstraplauncher.BootstrapLauncher");
    // Forge's guava and commons-lang3 take the place of the game's; brigadier stays, after Forge's own.
    EXPECT_EQ(doc["libraries"].size(), forge["libraries"].size() + 1);
    EXPECT_EQ(doc["libraries"].back()["name"], "com.mojang:brigadier:1.0.17");
    // Nothing is lost or merged away when the lists are joined: the game's two entries and all of
    // Forge's are there, and the game's come first.
    EXPECT_EQ(doc["arguments"]["game"].size(), 2 + forge["arguments"]["game"].size());
    EXPECT_EQ(doc["arguments"]["jvm"].size(), 2 + forge["arguments"]["jvm"].size());
    EXPECT_EQ(doc["arguments"]["game"][0], "--username");
    // Forge names no logging configuration of its own; the game's is replaced by its empty one, as
    // the game reads a document that inherits.
    EXPECT_EQ(doc["logging"], SortedJson::object());
}

}  // namespace
}  // namespace orvel::testing
