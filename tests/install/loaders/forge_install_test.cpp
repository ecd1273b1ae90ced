// Forge and NeoForge installations against the fakes, with stand-in installer archives in the real
// shapes whose own program refuses a client install as the real builds do: the launcher does what
// their profiles say (libraries, processors under Java, the legacy universal jar) and merges the
// loader's document into the version, which then launches with the loader's main class, every option
// once and each library once. Also: the checksum the installer must match, a failing processor, a
// cancel between processors, and NeoForge's two repositories.
#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "install/loaders/forge_install.h"
#include "install/versions/local_versions.h"
#include "installer_archives.h"
#include "launch/launch_arguments.h"
#include "launch/launch_files.h"
#include "launch/launch_version.h"
#include "loader_fixture.h"
#include "platform/archive.h"
#include "platform/json.h"
#include "platform/process.h"
#include "support/real_fixtures.h"
#include "support/scoped_env.h"
#include "version/merge.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// The game arguments as one string, with the placeholders left for the launch to fill. This form
// has --userProperties and no --versionType; the one for 1.12.2 below has it the other way round.
const char* const LEGACY_GAME_ARGUMENTS =
    "--username ${auth_player_name} --version ${version_name} --gameDir ${game_directory} --assetsDir ${assets_root} "
    "--assetIndex ${assets_index_name} --uuid ${auth_uuid} --accessToken ${auth_access_token} --userProperties ${user_properties} "
    "--userType ${user_type}";
const char* const LEGACY_1122_ARGUMENTS =
    "--username ${auth_player_name} --version ${version_name} --gameDir ${game_directory} --assetsDir ${assets_root} "
    "--assetIndex ${assets_index_name} --uuid ${auth_uuid} --accessToken ${auth_access_token} --userType ${user_type} "
    "--versionType ${version_type}";

// The same nine options as the 1.12.2 string, but with one array element for each token, and with
// a jvm list that the older documents do not have.
Json modern_arguments() {
    return {{"game",
             {"--username", "${auth_player_name}", "--version", "${version_name}", "--gameDir", "${game_directory}", "--assetsDir",
              "${assets_root}", "--assetIndex", "${assets_index_name}", "--uuid", "${auth_uuid}", "--accessToken", "${auth_access_token}",
              "--userType", "${user_type}", "--versionType", "${version_type}"}},
            {"jvm", {"-Djava.library.path=${natives_directory}", "-cp", "${classpath}"}}};
}

// group:artifact(:classifier) of a file below the libraries folder.
std::string identity_of(const fs::path& file, const fs::path& libraries) {
    // net/neoforged/neoforge/21.1.77/neoforge-21.1.77-universal.jar gives
    // net.neoforged:neoforge:universal. The version is left out on purpose: two versions of one
    // artifact then share an identity, which is how expect_launches notices them.
    std::vector<std::string> parts;
    for (const auto& piece : file.lexically_relative(libraries)) parts.push_back(piece.string());
    // Too short to hold group, artifact, version and file name. The whole path then stands for the
    // file, and the subtractions below cannot wrap around.
    if (parts.size() < 4) return file.string();
    const std::string artifact = parts[parts.size() - 3], version = parts[parts.size() - 2], name = parts.back();
    std::string group;
    // The last three pieces are artifact, version and file name; what comes before them is the
    // group. Written as i + 3 so that nothing is subtracted from an unsigned size.
    for (std::size_t i = 0; i + 3 < parts.size(); ++i) group += (i ? "." : "") + parts[i];
    std::string identity = group + ":" + artifact;
    const std::string plain = artifact + "-" + version;
    const std::string stem = fs::path(name).stem().string();
    // What follows artifact-version- in the file name is the classifier. The length check asks for
    // at least one character after that hyphen, so guava-32.1.2-jre.jar in the folder 32.1.2-jre
    // has none: its stem is just artifact and version.
    if (stem.size() > plain.size() + 1 && stem.rfind(plain + "-", 0) == 0) identity += ":" + stem.substr(plain.size() + 1);
    return identity;
}

// Most tests take the same path: lay_game puts the plain game on disk and returns its document,
// stand_ins builds an installer for that target, loaders publishes it, and run_stage installs it.
// The checks then compare the processors' journal, the files on disk and the version document.
// Tests that call install instead have the game itself installed first.
class ForgeInstall : public LoaderFixture {
protected:
    // Declared before journal_env, whose initializer uses it: members are built in the order of
    // their declaration. The processors run in Java processes of their own, so the variable is how
    // they learn where to note their arguments.
    fs::path journal = home.path() / "processor-runs.txt";
    ScopedEnv journal_env{"ORVEL_FAKE_PROCESSOR_JOURNAL", journal.string()};
    StandInInstallers stand_ins{game};

    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, so a machine without a JDK reports
        // these tests as skipped, not failed.
        if (!loader_java_built()) GTEST_SKIP() << "the stand-in installer and processor were not built (no JDK)";
    }

    // The processors run so far, each its arguments.
    std::vector<Strings> runs() const {
        std::vector<Strings> out;
        // Without a journal the stream does not open and the result is empty, which is how a test
        // sees that no processor has run.
        std::ifstream in(journal);
        // One line for a run, with tabs between its arguments, so an argument that holds spaces
        // stays in one piece.
        for (std::string line; std::getline(in, line);) {
            Strings args;
            std::stringstream fields(line);
            for (std::string arg; std::getline(fields, arg, '\t');) args.push_back(arg);
            out.push_back(args);
        }
        return out;
    }
    // Removing a file that is not there is no error, so this may be called before the first run.
    // Needed between installations in one test, because runs() returns everything noted since the
    // journal began.
    void forget_runs() { fs::remove(journal); }

    // client must match the client jar the game will have: client_of(id) where lay_game writes the
    // jar, the VersionSpec's client where install brings the game in. Tests that do not get as far
    // as using it pass an empty text.
    Target target(const std::string& name, const std::string& client) const {
        return {game_dir(), game_dir() / "versions" / name, name, client};
    }

    // The game's own document for `id` as the official service gives it: its libraries in place and
    // its client file beside it.
    std::string lay_game(const std::string& id, const std::vector<std::string>& libraries, bool legacy,
                         const std::string& legacy_arguments = LEGACY_GAME_ARGUMENTS) {
        // The content is made from the coordinate, and the entry's sha1 and size are computed from
        // those same bytes, so the document truthfully describes the file already in place.
        Json entries = Json::array();
        for (const auto& coordinate : libraries) {
            const std::string path = maven_path(coordinate);
            const std::string content = "the game's " + coordinate;
            write_file(game_dir() / "libraries" / path, content);
            entries.push_back({{"name", coordinate},
                               {"downloads",
                                {{"artifact", {{"path", path}, {"url", "https://libraries.minecraft.net/" + path},
                                               {"sha1", FakeLoaderServices::sha1(content)}, {"size", content.size()}}}}}});
        }
        Json document = {{"id", id}, {"type", "release"}, {"mainClass", "net.minecraft.client.main.Main"},
                         {"assetIndex", {{"id", id}}}, {"libraries", entries}};
        // The two eras differ in the member that holds the arguments. Just one of them is set, as
        // the merge and the launch read them differently.
        if (legacy)
            document["minecraftArguments"] = legacy_arguments;
        else
            document["arguments"] = modern_arguments();
        // The jar is written but the document is not: its text goes back to the caller, who hands
        // it to run_stage and later compares the file with it to see whether a failed installation
        // changed anything.
        write_file(game_dir() / "versions" / id / (id + ".jar"), client_of(id));
        return document.dump(2);
    }
    static std::string client_of(const std::string& id) { return "client jar of " + id; }

    // The keys are paths relative to the game folder, such as libraries/..., and the values are
    // the bytes expected there.
    void expect_files(const StandIn& stand_in) {
        for (const auto& [path, content] : stand_in.files) EXPECT_EQ(read_file(game_dir() / path), content) << path;
    }

    // The installed version as the launch reads it: its main class, each option of its game
    // arguments once, each library on the class path once.
    void expect_launches(const std::string& name, const std::string& main_class, const Strings& own_libraries) {
        // A buffer of its own, so that what the launch says does not end up in the diagnostics
        // that tests search for the installer's messages.
        DiagnosticsBuffer quiet;
        auto info = launch::load_launch_version(game_dir(), name, quiet);
        // Fatal for this helper alone: it returns here, marks the test as failed, and the calling
        // test goes on.
        ASSERT_TRUE(info) << info.error().message;
        EXPECT_EQ(info->main_class, main_class) << name;
        launch::LaunchIdentity identity{"Steve", "0123456789abcdef0123456789abcdef", "token"};
        const Strings args = launch::build_game_arguments(*info, identity, game_dir(), quiet);
        // Counts the tokens that begin with two hyphens, so the values between them are ignored.
        // An option that came from both the game's and the loader's arguments would count 2.
        std::map<std::string, int> options;
        for (const auto& arg : args)
            if (arg.rfind("--", 0) == 0) ++options[arg];
        for (const auto& [option, times] : options) EXPECT_EQ(times, 1) << name << ": " << option;
        // Without this the loop above would also pass on arguments that hold no options at all.
        EXPECT_EQ(options.count("--username"), 1u) << name;
        // Groups the class path by identity without version. If the game's commons-lang3 3.1 and
        // the loader's 3.3.2 were both left in, they would be two paths under
        // org.apache.commons:commons-lang3.
        std::map<std::string, Strings> by_identity;
        for (const auto& path : info->library_paths) by_identity[identity_of(path, game_dir() / "libraries")].push_back(path);
        for (const auto& [library, paths] : by_identity) EXPECT_EQ(paths.size(), 1u) << name << ": " << library;
        // One path for each identity does not say which version was kept; this shows that the
        // loader's is on the class path.
        for (const auto& path : own_libraries)
            EXPECT_NE(std::find(info->library_paths.begin(), info->library_paths.end(), (game_dir() / "libraries" / path).string()),
                      info->library_paths.end())
                << name << ": " << path;
        // Launchwrapper finds the game in the client file on the class path; the module-path
        // bootstrap names the file itself.
        const bool bootstrap = main_class == "cpw.mods.bootstraplauncher.BootstrapLauncher";
        EXPECT_EQ(info->client_on_class_path, !bootstrap) << name;
        // Looks for the client's path in the class path text itself, so that the flag checked
        // above and the string Java is given cannot disagree.
        const std::string client = (game_dir() / "versions" / name / (name + ".jar")).string();
        EXPECT_EQ(info->class_path.find(client) != std::string::npos, !bootstrap) << name;
        // Nothing the class path names is missing, so the check before Java starts lets it go.
        for (const auto& missing : launch::missing_files(*info))
            EXPECT_TRUE(missing.role != launch::FileRole::library && missing.role != launch::FileRole::client)
                << name << ": " << missing.path;
    }

    // The installer is kept directly in the game folder under this name. Its presence after a run
    // tells the two endings apart: removed after a success, kept after a failed run for the next
    // attempt.
    std::string installer_file(const std::string& stem, const std::string& version) const {
        return (game_dir() / fmt::format("{}-{}-installer.jar", stem, version)).string();
    }
};

TEST_F(ForgeInstall, NeoForgeInstallsThroughItsProfileAsTheInstallerWould) {
    // Offers the game through the fake service, since install below brings in the whole version
    // and not just the loader. Its document_text is kept as the plain document to compare with and
    // to start again from.
    auto version = game.add_version(VersionSpec::typical("1.21.1"));
    const auto stand_in = stand_ins.neoforge(target("1.21.1", VersionSpec::typical("1.21.1").client), "1.21.1", "21.1.77");
    const std::string url = loaders.publish_neoforge_installer("releases", "21.1.77", stand_in.archive);

    auto result = install("1.21.1", Loader::neoforge, "21.1.77");
    ASSERT_TRUE(result) << result.error().message << "\n" << diagnostics.text();

    // The client's processors ran with their tokens and coordinates filled as the installer fills
    // them; the server's did not.
    EXPECT_EQ(runs(), stand_in.runs);
    EXPECT_FALSE(fs::exists(game_dir() / "run.sh"));
    expect_files(stand_in);
    // The installer's data is unpacked below the version's downloads folder while the processors
    // need it, and must be gone afterwards.
    EXPECT_FALSE(fs::exists(game_dir() / "versions/1.21.1/downloads/neoforge-installer-data"));
    EXPECT_FALSE(fs::exists(installer_file("neoforge", "21.1.77")));
    EXPECT_EQ(hits(url), 1u);

    Strings stages;
    // The lines about running processors are left out here; the processors are checked through
    // runs() and the log.
    for (const auto& s : loader_stages(true))
        if (s.rfind("正在运行", 0) != 0) stages.push_back(s);
    // The part after the bar is the percentage. It goes back from 97 to 96 when the libraries
    // begin, and the last library line reads 6/7, which agrees with the 6/7 in the log line
    // checked below.
    EXPECT_EQ(stages, (Strings{"安装 neoforge Loader|95", "下载 NeoForge 21.1.77|96", "运行 NeoForge 安装器|97", "下载 NeoForge 依赖库 (1/7)|96",
                               "下载 NeoForge 依赖库 (2/7)|96", "下载 NeoForge 依赖库 (3/7)|96", "下载 NeoForge 依赖库 (4/7)|96",
                               "下载 NeoForge 依赖库 (5/7)|96", "下载 NeoForge 依赖库 (6/7)|96", "下载完成|100"}));
    const std::string log = read_file(game_dir() / "versions/1.21.1/downloads/orvel.log");
    EXPECT_NE(log.find("NeoForge 依赖库预下载完成 (6/7)"), std::string::npos) << log;
    EXPECT_NE(log.find("运行 NeoForge 处理器 (1/2) net.neoforged.installertools:installertools -> DOWNLOAD_MOJMAPS: "), std::string::npos);
    EXPECT_NE(log.find("运行 NeoForge 处理器 (2/2) net.neoforged.installertools:installertools -> PROCESS_MINECRAFT_JAR: "),
              std::string::npos);

    // The loader's document inside the version: its fields win, its arguments follow the game's, its
    // libraries come first and win by group:artifact.
    SortedJson doc = *parse_sorted_json(read_file(game_dir() / "versions/1.21.1/1.21.1.json"));
    // The document as the service gave it, so that members the loader does not touch, such as
    // downloads, can be compared with their origin.
    SortedJson vanilla = *parse_sorted_json(version.document_text);
    EXPECT_EQ(doc["id"], "1.21.1");
    EXPECT_EQ(doc["mainClass"], stand_in.main_class);
    EXPECT_EQ(doc["arguments"]["game"].front(), "--fml.neoForgeVersion");
    // The merged document has to stand on its own: inheritsFrom would send a reader to a parent
    // version for the rest.
    EXPECT_FALSE(doc.contains("inheritsFrom"));
    EXPECT_EQ(doc["downloads"], vanilla["downloads"]);
    Strings names;
    for (const auto& library : doc["libraries"]) names.push_back(library.value("name", ""));
    EXPECT_EQ(Strings(names.begin(), names.begin() + 4),
              (Strings{"net.neoforged.fancymodloader:loader:4.0.24", "com.example:alpha:1.5", "net.neoforged:neoforge:21.1.77:universal",
                       "net.neoforged:minecraft-client-patched:21.1.77"}));
    // The loader's alpha 1.5 replaced the game's 1.0, because libraries are matched by group and
    // artifact without the version.
    EXPECT_EQ(std::count(names.begin(), names.end(), "com.example:alpha:1.0"), 0);

    // Again on the same game folder: the processor whose output is already right is skipped, and one
    // whose output was damaged runs again.
    forget_runs();
    // The repeated runs below start from the plain document again, not from the merged one now in
    // the version folder, so the loader's parts are not merged on top of themselves.
    const std::string plain = version.document_text;
    ASSERT_TRUE(run_stage(Loader::neoforge, "1.21.1", "21.1.77", plain));
    // Just DOWNLOAD_MOJMAPS ran again. PROCESS_MINECRAFT_JAR found its output in place with the
    // right checksum and was skipped, as the log line says.
    ASSERT_EQ(runs(), (std::vector<Strings>{stand_in.runs[0]}));
    EXPECT_NE(read_file(game_dir() / "versions/1.21.1/downloads/orvel.log").find("输出已在且校验相符，跳过"), std::string::npos);
    forget_runs();
    // The patched client is what the second processor makes. With its bytes wrong the checksum no
    // longer fits, so both processors run, and expect_files shows that the file was made good.
    write_file(game_dir() / "libraries" / maven_path("net.neoforged:minecraft-client-patched:21.1.77"), "damaged");
    ASSERT_TRUE(run_stage(Loader::neoforge, "1.21.1", "21.1.77", plain));
    EXPECT_EQ(runs(), stand_in.runs);
    expect_files(stand_in);
}

// The four shapes the installers have had, each on a game document of its own era.
TEST_F(ForgeInstall, EveryInstallerShapeLaunchesWithTheLoadersMainClassEveryOptionOnceAndEachLibraryOnce) {
    const fs::path legacy_info = REAL_FIXTURES / "2-loader-versions/forge-1.7.10-10.13.4.1614/1.7.10-Forge10.13.4.1614-1.7.10.json";
    const fs::path modern_forge = REAL_FIXTURES / "2-loader-versions/forge-1.17.1-37.0.97/1.17.1-forge-37.0.97.json";
    ORVEL_NEED_REAL_FIXTURE(legacy_info);
    ORVEL_NEED_REAL_FIXTURE(modern_forge);

    struct Case {
        std::string game_version, loader, loader_version;
        std::vector<std::string> game_libraries;
        bool legacy;
        std::string legacy_arguments;
        // A function and not a finished StandIn, because the archive depends on the Target, which
        // the loop makes for each case.
        std::function<StandIn(const Target&)> build;
        Strings loader_libraries;  // paths that must be on the class path
    };
    // The game's libraries are chosen to overlap with the loader's in other versions:
    // commons-lang3 3.1 against 3.3.2 for 1.7.10, 3.5 against 3.8.1 and jopt-simple 5.0.3 against
    // 5.0.4 for 1.17.1, alpha 1.0 against 1.5 for NeoForge. The paths in the last field say which
    // version has to be kept. Note that the 1.7.10 loader version carries the game version at both
    // ends.
    const std::vector<Case> cases = {
        {"1.7.10", "forge", "1.7.10-10.13.4.1614-1.7.10",
         {"com.mojang:authlib:1.5.21", "org.apache.commons:commons-lang3:3.1", "com.google.guava:guava:15.0",
          "net.sf.jopt-simple:jopt-simple:4.5", "org.lwjgl.lwjgl:lwjgl:2.9.1"},
         true, LEGACY_GAME_ARGUMENTS,
         [&](const Target& t) { return stand_ins.forge_1_7_10(t, legacy_info); },
         {maven_path("net.minecraftforge:forge:1.7.10-10.13.4.1614-1.7.10"), maven_path("net.minecraft:launchwrapper:1.12"),
          maven_path("org.apache.commons:commons-lang3:3.3.2"), maven_path("org.scala-lang:scala-library:2.11.1")}},
        {"1.12.2", "forge", "1.12.2-14.23.5.2860",
         {"com.mojang:authlib:1.5.25", "org.apache.commons:commons-lang3:3.5", "com.google.guava:guava:21.0",
          "net.sf.jopt-simple:jopt-simple:5.0.3", "java3d:vecmath:1.5.2"},
         true, LEGACY_1122_ARGUMENTS,
         [&](const Target& t) { return stand_ins.forge_1_12_2(t); },
         {maven_path("net.minecraftforge:forge:1.12.2-14.23.5.2860"), maven_path("net.minecraft:launchwrapper:1.12")}},
        {"1.17.1", "forge", "1.17.1-37.0.97",
         {"com.mojang:authlib:2.3.31", "org.apache.commons:commons-lang3:3.5", "com.google.guava:guava:21.0",
          "net.sf.jopt-simple:jopt-simple:5.0.3", "com.google.code.gson:gson:2.8.0"},
         false, "",
         [&](const Target& t) { return stand_ins.forge_1_17_1(t, modern_forge); },
         {maven_path("cpw.mods:bootstraplauncher:0.1.17"), maven_path("org.apache.commons:commons-lang3:3.8.1"),
          maven_path("net.sf.jopt-simple:jopt-simple:5.0.4")}},
        {"1.21.1", "neoforge", "21.1.77",
         {"com.mojang:authlib:6.0.54", "com.example:alpha:1.0", "com.google.guava:guava:32.1.2-jre"},
         false, "",
         [&](const Target& t) { return stand_ins.neoforge(t, "1.21.1", "21.1.77"); },
         {maven_path("net.neoforged:neoforge:21.1.77:universal"), maven_path("com.example:alpha:1.5")}},
    };
    for (const auto& c : cases) {
        // Names the game version in failures reported from the helpers, which do not know the case
        // they are called for.
        SCOPED_TRACE(c.game_version);
        const std::string document = lay_game(c.game_version, c.game_libraries, c.legacy, c.legacy_arguments);
        StandIn stand_in = c.build(target(c.game_version, client_of(c.game_version)));
        // A library the game ships under the same coordinate is the same file: the one in place stays.
        for (const auto& coordinate : c.game_libraries) stand_in.files.erase("libraries/" + maven_path(coordinate));
        if (c.loader == "forge")
            loaders.publish_forge_installer(c.loader_version, stand_in.archive);
        else
            loaders.publish_neoforge_installer("releases", c.loader_version, stand_in.archive);
        // The cases share one game folder and one journal, so the runs of the case before have to
        // go.
        forget_runs();
        auto result = run_stage(*parse_loader(c.loader), c.game_version, c.loader_version, document);
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(runs(), stand_in.runs);
        expect_files(stand_in);
        expect_launches(c.game_version, stand_in.main_class, c.loader_libraries);
        SortedJson merged = *parse_sorted_json(read_file(game_dir() / "versions" / c.game_version / (c.game_version + ".json")));
        EXPECT_FALSE(merged.contains("jar"));
        // The merged document must still be recognised as this loader's. detect_loader_from_json
        // is given a Json, so the sorted document goes through its text to become one.
        EXPECT_EQ(install::detect_loader_from_json(*parse_json(merged.dump())), c.loader);
        EXPECT_FALSE(merged.contains("inheritsFrom"));
        if (c.legacy) {  // the loader's arguments already hold every option of the game's
            // Exactly the loader's string: joining it to the game's would give options such as
            // --username twice.
            EXPECT_EQ(merged["minecraftArguments"], stand_in.loader_document["minecraftArguments"]);
        }
    }
}

// The legacy installer's libraries come each from the address its own entry names (the Forge Maven
// for Forge's, the game's library host for the rest), not from a mirror that happens to hold them
// all: with every mirror refusing, the installation still has them all.
TEST_F(ForgeInstall, LegacyLibrariesFromTheirOwnAddressesWithEveryMirrorRefusing) {
    const fs::path legacy_info = REAL_FIXTURES / "2-loader-versions/forge-1.7.10-10.13.4.1614/1.7.10-Forge10.13.4.1614-1.7.10.json";
    ORVEL_NEED_REAL_FIXTURE(legacy_info);
    const std::string document = lay_game("1.7.10", {"com.mojang:authlib:1.5.21"}, true);
    StandIn stand_in = stand_ins.forge_1_7_10(target("1.7.10", client_of("1.7.10")), legacy_info);
    stand_in.files.erase("libraries/" + maven_path("com.mojang:authlib:1.5.21"));
    const std::string installer = loaders.publish_forge_installer("1.7.10-10.13.4.1614-1.7.10", stand_in.archive);
    // With all three mirrors answering 503, a library can arrive just from the address its entry
    // leads to.
    for (int mirror : {1, 2, 3}) game.fail_source(game.mirror_base(mirror), 503);
    ASSERT_TRUE(run_stage(Loader::forge, "1.7.10", "1.7.10-10.13.4.1614-1.7.10", document)) << installer;
    expect_files(stand_in);
    // Counted so that the test fails if the document holds libraries of one kind alone and half of
    // the loop's checks went unused.
    std::size_t from_forge = 0, from_game = 0;
    for (const Json& entry : stand_in.loader_document["libraries"]) {
        const std::string name = entry["name"];
        if (name == "net.minecraftforge:forge:1.7.10-10.13.4.1614-1.7.10") continue;  // the archive's universal jar
        const std::string path = maven_path(name);
        // An entry that names a url is hosted by Forge; one without it comes from the game's
        // library host.
        const bool forge_hosted = entry.contains("url");
        // served turns a public address into the one on the fake server, where the hits are
        // counted.
        const std::string own = stand_ins.served((forge_hosted ? StandInInstallers::public_base(Repo::forge_legacy)
                                                               : StandInInstallers::public_base(Repo::mojang)) + path);
        const std::string other = stand_ins.served((forge_hosted ? StandInInstallers::public_base(Repo::mojang)
                                                                 : StandInInstallers::public_base(Repo::forge_legacy)) + path);
        // At least one request to the right host, as a retry would do no harm, but none to the
        // other: trying both in turn would also get the file and must not pass.
        EXPECT_GE(hits(own), 1u) << name;
        EXPECT_EQ(hits(other), 0u) << name;
        // The conditional yields one of the two variables itself, so the increment lands in the
        // counter that fits the entry.
        ++(forge_hosted ? from_forge : from_game);
    }
    EXPECT_GT(from_forge, 0u);
    EXPECT_GT(from_game, 0u);
}

// A library the installer archive should carry (its entry names no address) and does not is the
// installer's fault: the message says so, not that the network failed.
TEST_F(ForgeInstall, ALibraryMissingFromTheArchiveIsNamedAsSuch) {
    const std::string document = lay_game("1.12.2", {"com.mojang:authlib:1.5.25"}, true, LEGACY_1122_ARGUMENTS);
    StandIn stand_in = stand_ins.forge_1_12_2(target("1.12.2", client_of("1.12.2")));
    // The archive carries its libraries under maven/ in the repository's layout, so this one path
    // serves both to take the entry out and to find it in the message.
    const std::string carried = maven_path("net.minecraftforge:forge:1.12.2-14.23.5.2860");
    // The archive is changed before it is published, so it passes the checksum and the
    // installation gets as far as looking for the library.
    loaders.publish_forge_installer("1.12.2-14.23.5.2860", StandInInstallers::without_entry(stand_in.archive, "maven/" + carried));
    auto result = run_stage(Loader::forge, "1.12.2", "1.12.2-14.23.5.2860", document);
    ASSERT_FALSE(result);
    // rfind from position 0 compared with 0 asks whether the message starts with this text; what
    // follows is left open.
    EXPECT_EQ(result.error().message.rfind("Forge 安装器缺少 1 个应随附的依赖库: " + carried +
                                               "，已停止安装：安装器可能不完整，请重新安装或换一个版本",
                                           0),
              0u)
        << result.error().message;
    // Advice to check the network would mislead here, as no download could bring the file.
    EXPECT_EQ(result.error().message.find("请检查网络"), std::string::npos);
}

TEST_F(ForgeInstall, AFailingProcessorNamesItselfAndLeavesThePlainGameStartable) {
    const std::string document = lay_game("1.21.1", {"com.example:alpha:1.0"}, false);
    StandIn stand_in = stand_ins.neoforge(target("1.21.1", client_of("1.21.1")), "1.21.1", "21.1.77");
    // The archive is whole and its checksum fits; just the patches inside are bad. The failure
    // therefore comes from the second processor, which reads them, and not from the download.
    loaders.publish_neoforge_installer(
        "releases", "21.1.77", StandInInstallers::with_entry(stand_in.archive, "data/client.lzma", "corrupt patches"));

    // Must outlive the stage, which is given its address and adds the files it leaves behind.
    std::vector<fs::path> leftovers;
    auto result = with_job(Loader::neoforge, "1.21.1", "21.1.77", document, false, [&](const install::LoaderJob& job) {
        // The job handed in is const, so a copy is made to set the place for the leftovers.
        install::LoaderJob noting = job;
        noting.leftovers = &leftovers;
        return install::run_loader_stage(Loader::neoforge, noting);
    });
    ASSERT_FALSE(result);
    const std::string& message = result.error().message;
    // The message begins with the processor's name and exit code, followed directly by what the
    // program printed.
    EXPECT_EQ(message.rfind("NeoForge 安装器执行失败，处理器 net.neoforged.installertools:installertools -> PROCESS_MINECRAFT_JAR 退出码: 1\n"
                            "Task: PROCESS_MINECRAFT_JAR\n",
                            0),
              0u)
        << message;
    EXPECT_NE(message.find("java.io.IOException: Invalid patch data in "), std::string::npos) << message;
    // The first processor had finished, the second started and failed: both are in the journal.
    EXPECT_EQ(runs().size(), 2u);
    const std::string log = diagnostics.text();
    EXPECT_NE(log.find("NeoForge 处理器 net.neoforged.installertools:installertools -> PROCESS_MINECRAFT_JAR 失败，退出码 1\n--- stdout ---\n"),
              std::string::npos);

    // The version is the plain game, as it was, and starts as such.
    EXPECT_EQ(read_file(game_dir() / "versions/1.21.1/1.21.1.json"), document);
    DiagnosticsBuffer quiet;
    auto info = launch::load_launch_version(game_dir(), "1.21.1", quiet);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->main_class, "net.minecraft.client.main.Main");
    // The installer stays for the next attempt, noted for a caller that undoes the installation.
    EXPECT_TRUE(fs::exists(installer_file("neoforge", "21.1.77")));
    // The order in which leftovers are noted is not part of the contract. Sorted by path,
    // launcher_profiles.json comes before the neoforge installer.
    std::sort(leftovers.begin(), leftovers.end());
    EXPECT_EQ(leftovers, (std::vector<fs::path>{game_dir() / "launcher_profiles.json", installer_file("neoforge", "21.1.77")}));
}

// What the installation says, with a cancel pressed the moment the first processor starts.
class CancelOnLine final : public Diagnostics {
public:
    // Keeps references to the next receiver and to the flag, so both must outlive it; the text to
    // look for is its own.
    CancelOnLine(Diagnostics& next, std::atomic<bool>& cancel, std::string line) : next_(next), cancel_(cancel), line_(std::move(line)) {}
    void say(std::string_view text) override {
        // The flag is set before the line is passed on, so the cancel is already in force when say
        // returns to the installation. It matches any line that contains the text, and nothing
        // here clears the flag again.
        if (text.find(line_) != std::string_view::npos) cancel_.store(true);
        next_.say(text);
    }

private:
    Diagnostics& next_;
    std::atomic<bool>& cancel_;
    std::string line_;
};

TEST_F(ForgeInstall, ACancelTakesEffectBetweenProcessorsAndLeavesThePlainGame) {
    const std::string document = lay_game("1.21.1", {"com.example:alpha:1.0"}, false);
    const StandIn stand_in = stand_ins.neoforge(target("1.21.1", client_of("1.21.1")), "1.21.1", "21.1.77");
    loaders.publish_neoforge_installer("releases", "21.1.77", stand_in.archive);

    // The text is the start of the line said for the first of the two processors, so the flag goes
    // up just before that one runs.
    CancelOnLine cancelling(diagnostics, state.cancel_flag(), "运行 NeoForge 处理器 (1/2)");
    download::DownloadLog cancelling_log(cancelling);
    const fs::path version_dir = game_dir() / "versions/1.21.1";
    // This test builds the job itself instead of using run_stage, so it has to put the plain
    // document in place too.
    write_file(version_dir / "1.21.1.json", document);
    // Has the same cancel flag that the watcher above sets and logs through cancelling_log. With
    // the fixture's usual log the watched line would not reach the watcher and nothing would be
    // cancelled.
    download::DownloadEnv downloads{client, endpoints.install, timings.install, download::installation_mirror_bases(endpoints.install),
                                   events, cancelling_log, state.cancel_flag()};
    install::StageContext run{downloads, game_dir(), version_dir, "1.21.1", "1.21.1", Loader::neoforge};
    install::LoaderJob job{run, java, "1.21.1", "1.21.1", game_dir(), version_dir, "21.1.77"};
    auto result = install::run_loader_stage(Loader::neoforge, job);
    ASSERT_FALSE(result);
    // A cancel is reported in the words used for downloads, even though it took effect between two
    // processors.
    EXPECT_EQ(result.error().message, "下载已取消");
    // The first processor ran to its end; the second never started.
    EXPECT_EQ(runs(), (std::vector<Strings>{stand_in.runs[0]}));
    EXPECT_EQ(read_file(version_dir / "1.21.1.json"), document);
    // The unpacked data is cleared away on a cancel as it is after a success.
    EXPECT_FALSE(fs::exists(version_dir / "downloads/neoforge-installer-data"));
}

// The stand-in installer refuses a client install as the real builds do; the installation above
// succeeds only because it never asks it to.
TEST_F(ForgeInstall, TheStandInInstallerRefusesAClientInstallAsTheRealBuildsDo) {
    // The client text is empty because the jar is just started with an option it refuses and does
    // not get to any game file.
    const fs::path jar = home.write("installer.jar", stand_ins.forge_1_12_2(target("1.12.2", "")).archive);
    // Runs the jar directly, without the launcher's code. Standard error is captured apart, so the
    // refusal is looked for there alone, and a program that hangs is given up after 60 seconds.
    auto ran = process::run({"java", "-jar", jar.string(), "--installClient", game_dir().string()}, std::chrono::seconds(60),
                            {.separate_error_output = true});
    ASSERT_TRUE(ran) << ran.error().message;
    EXPECT_EQ(ran->exit_code, 1);
    EXPECT_NE(ran->error_output.find("joptsimple.UnrecognizedOptionException: installClient is not a recognized option"),
              std::string::npos)
        << ran->error_output;
}

TEST_F(ForgeInstall, AnInstallerWithoutAPublishedChecksumIsNeitherFetchedNorRun) {
    const std::string url = loaders.publish_forge_installer("1.12.2-14.23.5.2860", stand_ins.forge_1_12_2(target("1.12.2", "")).archive);
    const std::string document = lay_game("1.12.2", {}, true);
    // The address of the same checksum on the first mirror, which has to fail as well, or the
    // digest could be had from there.
    const std::string mirror = game.mirror_url(1, url + ".sha1");
    struct Case {
        const char* name;
        int official_status;
        std::string official_body;
    };
    // The two ways to end up without a digest: no answer with a text, and a text that is not one.
    // A page served with status 200 must count the same as a 404.
    for (const Case& c : {Case{"both sources answer 404", 404, ""}, Case{"the official text is no digest", 200, "<html>maven</html>"}}) {
        // The faults are cleared first because the case before left this route answering 404,
        // which would hide the body served now.
        if (c.official_status == 200)
            loaders.route(url + ".sha1").clear_faults().serve_instead(c.official_body);
        else
            loaders.route(url + ".sha1").fail_with(c.official_status);
        loaders.route(mirror).fail_with(404);
        auto result = run_stage(Loader::forge, "1.12.2", "1.12.2-14.23.5.2860", document);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().message, fmt::format("下载 Forge 安装器失败: 无法获取安装器发布的 SHA-1 校验值: {}.sha1", url)) << c.name;
    }
    // Counted over both cases: without a digest the installer's own address is not even asked.
    EXPECT_EQ(hits(url), 0u);
    EXPECT_FALSE(fs::exists(installer_file("forge", "1.12.2-14.23.5.2860")));
    // The refusal comes before the run prepares the game folder for the installer, so this file is
    // not made either.
    EXPECT_FALSE(fs::exists(game_dir() / "launcher_profiles.json"));

    // A download that does not match the checksum is never used either.
    loaders.route(url + ".sha1").clear_faults();
    // Wrong bytes from the official address and from the mirror alike, so that no second source
    // can put the download right.
    loaders.route(url).wrong_bytes();
    loaders.route(game.mirror_url(1, url)).wrong_bytes();
    auto mismatch = run_stage(Loader::forge, "1.12.2", "1.12.2-14.23.5.2860", document);
    // Compared up to the word before the digest, as the digests themselves follow.
    EXPECT_EQ(mismatch.error().message.rfind("下载 Forge 安装器失败: 所有源均无法下载: " + url + "：SHA1 校验失败: 期望 ", 0), 0u)
        << mismatch.error().message;
    EXPECT_FALSE(fs::exists(installer_file("forge", "1.12.2-14.23.5.2860")));
}

TEST_F(ForgeInstall, AFailedRunKeepsTheInstallerForTheNextAttempt) {
    const std::string document = lay_game("1.12.2", {}, true, LEGACY_1122_ARGUMENTS);
    const StandIn stand_in = stand_ins.forge_1_12_2(target("1.12.2", ""));
    const std::string url = loaders.publish_forge_installer("1.12.2-14.23.5.2860", stand_in.archive);
    // There before the run and not valid JSON: the stage must neither replace it nor stop because
    // of it. The path is made relative because home.write takes one below home.
    home.write(game_dir().lexically_relative(home.path()) / "launcher_profiles.json", "not json, kept as it is");
    const std::string launchwrapper = stand_ins.served(StandInInstallers::public_base(Repo::mojang) + maven_path("net.minecraft:launchwrapper:1.12"));
    // The library fails at its own address and at the first mirror, which stops the installation
    // after the installer has been fetched and checked.
    game.route(launchwrapper).fail_with(404);
    game.route(game.mirror_url(1, launchwrapper)).fail_with(404);

    auto first = run_stage(Loader::forge, "1.12.2", "1.12.2-14.23.5.2860", document);
    ASSERT_FALSE(first);
    // The loader's library is a file of its own, no mod file.
    EXPECT_EQ(first.error().message.rfind("预下载 Forge 依赖库 net/minecraft/launchwrapper/1.12/launchwrapper-1.12.jar 失败: 下载文件失败 [", 0), 0u)
        << first.error().message;
    // The part in brackets between the two compared ends is left open; the end must give the
    // server's actual answer.
    EXPECT_TRUE(first.error().message.ends_with("]: HTTP 404 Not Found")) << first.error().message;
    EXPECT_TRUE(fs::exists(installer_file("forge", "1.12.2-14.23.5.2860")));
    EXPECT_EQ(read_file(game_dir() / "launcher_profiles.json"), "not json, kept as it is");
    EXPECT_EQ(read_file(game_dir() / "versions/1.12.2/1.12.2.json"), document);

    // The kept file matches the published checksum: it is used again without a download.
    game.route(launchwrapper).clear_faults();
    ASSERT_TRUE(run_stage(Loader::forge, "1.12.2", "1.12.2-14.23.5.2860", document));
    // Still 1 after two runs: the second took the installer kept by the first.
    EXPECT_EQ(hits(url), 1u);
    // One that no longer matches is fetched anew.
    home.write(fs::path(installer_file("forge", "1.12.2-14.23.5.2860")).lexically_relative(home.path()), "damaged");
    // The file under the installer's name now holds other bytes, so it fails the checksum and is
    // downloaded a second time, which the count of 2 shows.
    ASSERT_TRUE(run_stage(Loader::forge, "1.12.2", "1.12.2-14.23.5.2860", document));
    EXPECT_EQ(hits(url), 2u);
}

// A nested value `depth` levels deep, made here rather than kept as a file.
Json nested(std::size_t depth) {
    // Wraps from the inside out: a depth of 2 gives [["bottom"]]. Moving the value keeps each
    // round from copying the tree built so far, and a loop needs no stack for the depth.
    Json value = "bottom";
    for (std::size_t i = 0; i < depth; ++i) value = Json::array({std::move(value)});
    return value;
}

// Installers that no real build is: each is refused by name before the version's document is
// touched, and the process never falls over a document nested deeper than any real one.
TEST_F(ForgeInstall, HostileProfilesAndDocumentsAreRefusedByName) {
    const std::string document = lay_game("1.12.2", {}, true, LEGACY_1122_ARGUMENTS);
    const StandIn stand_in = stand_ins.forge_1_12_2(target("1.12.2", ""));
    const Json profile = *parse_json(*archive::read_entry_from_memory(stand_in.archive, "install_profile.json"));
    // The limit is taken from the constant, so the expected messages follow when it changes.
    const std::string limit = std::to_string(JSON_DEPTH_LIMIT);
    struct Case {
        const char* name;
        std::string entry, content, message;
    };
    // Takes the base by value: the change stays in the copy, and the next case starts from the
    // untouched profile again.
    auto with = [](Json base, const char* key, Json value) {
        base[key] = std::move(value);
        return base.dump();
    };
    // The library is in order but for the extra member, so the nesting alone is what gets it
    // refused.
    Json deep_library = {{"name", "a:b:1"}, {"downloads", {{"artifact", {{"path", "a/b/1/b-1.jar"}, {"extra", nested(2000)}}}}}};
    // Built as text: a tree this deep is no value the tests' own library could print.
    const std::string very_deep = std::string(100000, '[') + std::string(100000, ']');
    // The profile's game version has to equal the one being installed, which also turns away
    // ../1.12.2. For the very deep document the closing brace is cut off the text, the member is
    // added and the brace put back. mainClass ends up on Java's command line, where a leading
    // hyphen would make it an option, and a name with spaces is no class name.
    const Case cases[] = {
        {"another game version", "install_profile.json", with(profile, "minecraft", "1.12.1"),
         "Forge 安装器适用于 Minecraft 1.12.1，不是正在安装的 1.12.2，已拒绝安装，请选择适用于 1.12.2 的 Forge 版本"},
        {"a climbing game version", "install_profile.json", with(profile, "minecraft", "../1.12.2"),
         "Forge 安装器适用于 Minecraft ../1.12.2，不是正在安装的 1.12.2，已拒绝安装，请选择适用于 1.12.2 的 Forge 版本"},
        {"a library nested deeply", "install_profile.json", with(profile, "libraries", Json::array({deep_library})),
         "解析安装器中的 install_profile.json 失败: JSON 嵌套超过 " + limit + " 层"},
        {"a document nested very deeply", "version.json",
         stand_in.loader_document.dump().substr(0, stand_in.loader_document.dump().size() - 1) + ",\"deep\":" + very_deep + "}",
         "解析安装器中的 version.json 失败: JSON 嵌套超过 " + limit + " 层"},
        {"a main class that is a Java option", "version.json", with(stand_in.loader_document, "mainClass", "-javaagent:evil.jar"),
         "Forge 安装配置无效: mainClass: -javaagent:evil.jar"},
        {"a main class with a space", "version.json", with(stand_in.loader_document, "mainClass", "a.Main -jar x.jar"),
         "Forge 安装配置无效: mainClass: a.Main -jar x.jar"},
    };
    for (const Case& c : cases) {
        // Replaces what the address served for the case before. An installer kept from that case
        // no longer matches the new checksum and is not used again.
        loaders.publish_forge_installer("1.12.2-14.23.5.2860", StandInInstallers::with_entry(stand_in.archive, c.entry, c.content));
        auto result = run_stage(Loader::forge, "1.12.2", "1.12.2-14.23.5.2860", document);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().message, c.message) << c.name;
        // Checked for each case, so a refusal that came after the document had been changed would
        // fail here.
        EXPECT_EQ(read_file(game_dir() / "versions/1.12.2/1.12.2.json"), document) << c.name;
    }
}

TEST_F(ForgeInstall, NeoForgeFoundOnlyAmongSnapshots) {
    game.add_version(VersionSpec::typical("1.21"));
    const auto stand_in = stand_ins.neoforge(target("1.21", VersionSpec::typical("1.21").client), "1.21", "21.0.0-beta");
    // Published in the second of NeoForge's two repositories alone, so the first attempt has to
    // fail and lead on to this one.
    const std::string url = loaders.publish_neoforge_installer("snapshots", "21.0.0-beta", stand_in.archive);
    // The mirror merges both repositories under one path; here it has not got this version.
    loaders.route(game.mirror_url(1, url)).fail_with(404);
    loaders.route(game.mirror_url(1, url + ".sha1")).fail_with(404);
    auto err = diagnostics.from_now();
    auto result = install("1.21", Loader::neoforge, "21.0.0-beta");
    ASSERT_TRUE(result) << result.error().message;
    // Counts how often the line about an attempt was said, searching on from just behind the last
    // find. Two means one for releases and one for snapshots.
    std::size_t tries = 0;
    for (std::size_t at = err.text().find("尝试下载 NeoForge 安装器: "); at != std::string::npos;
         at = err.text().find("尝试下载 NeoForge 安装器: ", at + 1))
        ++tries;
    EXPECT_EQ(tries, 2u);
    EXPECT_NE(err.text().find("/releases/net/neoforged/neoforge/21.0.0-beta/neoforge-21.0.0-beta-installer.jar"), std::string::npos);
    SortedJson merged = *parse_sorted_json(read_file(game_dir() / "versions/1.21/1.21.json"));
    EXPECT_EQ(merged["mainClass"], "cpw.mods.bootstraplauncher.BootstrapLauncher");
    EXPECT_FALSE(fs::exists(installer_file("neoforge", "21.0.0-beta")));

    // The least a plain document needs here, as neither of the two runs below gets as far as
    // merging into it.
    const std::string doc = R"({"id":"1.21","mainClass":"net.minecraft.client.main.Main","libraries":[]})";
    // A version in neither repository: the error gives the address tried last, the one in
    // snapshots, and names that repository at its end.
    auto missing = run_stage(Loader::neoforge, "1.21", "21.0.99", doc);
    const std::string snapshots =
        game.origin(Origin::neoforge) + "/snapshots/net/neoforged/neoforge/21.0.99/neoforge-21.0.99-installer.jar";
    EXPECT_EQ(missing.error().message,
              fmt::format("下载 NeoForge 安装器失败: 无法获取安装器发布的 SHA-1 校验值: {}.sha1 (snapshots)", snapshots));
    // Refused for its form, with a message of its own and not the one for a version that could not
    // be found: the text becomes part of addresses and file names.
    EXPECT_EQ(run_stage(Loader::neoforge, "1.21", "../21.0.99", doc).error().message, "无效的加载器版本: ../21.0.99");
}

TEST_F(ForgeInstall, NeoForgeFor1201ComesFromItsOlderArtifact) {
    game.add_version(VersionSpec::typical("1.20.1"));
    const auto stand_in = stand_ins.neoforge(target("1.20.1", VersionSpec::typical("1.20.1").client), "1.20.1", "1.20.1-47.1.106");
    // The version of this older artifact begins with the game version, 1.20.1-47.1.106, unlike
    // 21.1.77, and it is published through a call of its own.
    const std::string url = loaders.publish_legacy_neoforge_installer("1.20.1-47.1.106", stand_in.archive);
    auto result = install("1.20.1", Loader::neoforge, "1.20.1-47.1.106");
    ASSERT_TRUE(result) << result.error().message;
    // One request at the older artifact's address shows that the installer was really taken from
    // there.
    EXPECT_EQ(hits(url), 1u);
    SortedJson merged = *parse_sorted_json(read_file(game_dir() / "versions/1.20.1/1.20.1.json"));
    EXPECT_EQ(merged["mainClass"], "cpw.mods.bootstraplauncher.BootstrapLauncher");
}

}  // namespace
}  // namespace orvel::testing
