/*
 * Builds small Forge and NeoForge installer archives for install tests, and with each one the
 * library files, processor command lines and main class that belong to it. A builder turns Maven
 * coordinates into library entries, publishes their bytes on the fake game servers or sets them
 * aside for packing, writes the profile and version document, and zips the lot through
 * build_archive. Jars packed inside an archive wait in archive_maven_ until build_archive writes
 * and clears them, so library entries have to be made before the archive is built. Processor
 * outputs are predicted as strings that name their inputs, so hashes, expected files and profile
 * must all come from the same strings.
 */
#include "installer_archives.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "platform/archive.h"
#include "platform/digest.h"
#include "support/zip_builder.h"

#ifndef ORVEL_FAKE_INSTALLER_CLASS
// One guard covers all three paths, so a build that defines the installer class path has to define
// the two jar paths as well.
#define ORVEL_FAKE_INSTALLER_CLASS ""
#define ORVEL_FAKE_PROCESSOR_JAR ""
#define ORVEL_FAKE_PROCESSOR_SUPPORT_JAR ""
#endif

namespace orvel::testing {

namespace fs = std::filesystem;

namespace {

// Reads in binary mode so that class files and jars keep their exact bytes, which are hashed and
// sized later. A path that cannot be opened throws, and since build_archive reads the installer
// class this way, every builder here depends on the Java having been built.
std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("not built: " + path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string sha1(const std::string& bytes) { return digest::sha1_hex(bytes); }

// Single quotes mark a literal in the profile's data section. The other forms used there are
// [coordinate] for a file in the libraries directory and a leading slash for an entry of the
// archive.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The expected runs are client installs, so they follow the client value. Where the two values
// differ, picking the server one changes an argument or a hash and becomes visible.
Json sided(const std::string& client, const std::string& server) { return {{"client", client}, {"server", server}}; }

// Null sides or outputs leave the key out altogether instead of writing a null. A processor
// without sides belongs to client and server alike.
Json processor(const std::string& jar, const std::vector<std::string>& classpath, const std::vector<std::string>& args,
               const Json& outputs = nullptr, const Json& sides = nullptr) {
    Json out = Json::object();
    if (!sides.is_null()) out["sides"] = sides;
    out["jar"] = jar;
    out["classpath"] = classpath;
    out["args"] = args;
    if (!outputs.is_null()) out["outputs"] = outputs;
    return out;
}

}  // namespace

// Lets a caller find out beforehand whether the builders can work, since read_whole throws on a
// missing file. One path that is empty or cannot be opened is enough for false.
bool loader_java_built() {
    for (const char* path : {ORVEL_FAKE_INSTALLER_CLASS, ORVEL_FAKE_PROCESSOR_JAR, ORVEL_FAKE_PROCESSOR_SUPPORT_JAR})
        if (std::string(path).empty() || !std::ifstream(path, std::ios::binary)) return false;
    return true;
}

// Turns group:artifact:version[:classifier][@extension] into a repository path. For example,
// de.oceanlabs.mcp:mcp_config:1.17.1-20210706.113038:mappings@txt becomes
// de/oceanlabs/mcp/mcp_config/1.17.1-20210706.113038/mcp_config-1.17.1-20210706.113038-mappings.txt.
std::string maven_path(const std::string& coordinate) {
    std::string text = coordinate, extension = "jar";
    // The search starts at the last colon, so only an @ in the final part begins an extension. All
    // that follows it is kept, dots included, so @tsrg.lzma gives a name ending in .tsrg.lzma.
    if (auto at = text.find('@', text.rfind(':')); at != std::string::npos) {
        extension = text.substr(at + 1);
        text.resize(at);
    }
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ':');) parts.push_back(part);
    // Only the group has its dots turned into slashes; artifact and version keep theirs. The at()
    // calls throw std::out_of_range when a coordinate has fewer than three parts.
    std::string group = parts.at(0);
    for (auto& c : group)
        if (c == '.') c = '/';
    const std::string file = parts.at(1) + "-" + parts.at(2) + (parts.size() > 3 ? "-" + parts[3] : "") + "." + extension;
    return group + "/" + parts[1] + "/" + parts[2] + "/" + file;
}

// Each address ends in a slash so that a maven_path can be appended directly. Repo::archive and
// Repo::made have no public address and land in the default case.
std::string StandInInstallers::public_base(Repo repo) {
    switch (repo) {
        case Repo::forge: return "https://maven.minecraftforge.net/";
        case Repo::forge_legacy: return "http://files.minecraftforge.net/maven/";
        case Repo::neoforge: return "https://maven.neoforged.net/releases/";
        case Repo::mojang: return "https://libraries.minecraft.net/";
        default: return "";
    }
}

std::string StandInInstallers::served(const std::string& url) const {
    const std::pair<std::string, std::string> table[] = {
        {public_base(Repo::forge), game_.origin(Origin::forge_maven) + "/"},
        {public_base(Repo::forge_legacy), game_.origin(Origin::forge_maven) + "/"},
        {public_base(Repo::neoforge), game_.origin(Origin::neoforge) + "/releases/"},
        {public_base(Repo::mojang), game_.origin(Origin::libraries) + "/"},
    };
    for (const auto& [from, to] : table)
        if (url.rfind(from, 0) == 0) return to + url.substr(from.size());
    // A document that names a host outside the table stops the test while it is being set up,
    // before anything is published for that address.
    throw std::runtime_error("no fake repository for " + url);
}

// Makes a version-document entry and puts the bytes where the repo says: into the archive, onto a
// fake server with a .sha1 file beside them, or nowhere for Repo::made, whose file a processor has
// to produce. Hash and size come from the same content in all cases, so the entry agrees with the
// bytes.
Json StandInInstallers::library(const std::string& coordinate, const std::string& content, Repo repo) {
    const std::string path = maven_path(coordinate);
    std::string url;
    // The key is already the entry name inside the archive, such as
    // maven/lzma/lzma/0.0.1/lzma-0.0.1.jar for lzma:lzma:0.0.1.
    if (repo == Repo::archive) archive_maven_["maven/" + path] = content;
    if (repo != Repo::archive && repo != Repo::made) {
        url = public_base(repo) + path;
        game_.publish(served(url), content);
        game_.publish(served(url) + ".sha1", sha1(content));
    }
    return {{"name", coordinate},
            {"downloads", {{"artifact", {{"sha1", sha1(content)}, {"size", content.size()}, {"url", url}, {"path", path}}}}}};
}

// Writes the parts common to all the installers, then the caller's entries, then the jars
// collected by library(). The profile is dumped here, so changes made to it afterwards do not
// reach the archive.
std::string StandInInstallers::build_archive(const Json& profile, const std::vector<std::pair<std::string, std::string>>& entries) {
    ZipBuilder zip;
    zip.add("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: FakeInstaller\r\n\r\n");
    zip.add("FakeInstaller.class", read_whole(ORVEL_FAKE_INSTALLER_CLASS));
    zip.add("install_profile.json", profile.dump(2));
    // The PNG signature followed by plain text: enough for the logo entry the profiles name, but
    // not a picture that can be decoded.
    zip.add("big_logo.png", std::string("\x89PNG\r\n\x1a\n", 8) + "logo");
    for (const auto& [name, content] : entries) zip.add(name, content);
    for (const auto& [name, content] : archive_maven_) zip.add(name, content, ZipMethod::stored);
    // Without this, the next archive built by the same object would also carry the jars packed
    // into this one.
    archive_maven_.clear();
    return zip.bytes();
}

namespace {

// The archive's entries again, `entry` given `content` (added when it is not there) or, with none,
// left out.
std::string rewritten(const std::string& bytes, const std::string& entry, const std::optional<std::string>& content) {
    ZipBuilder zip;
    bool replaced = false;
    auto read = archive::EntryStream();
    if (!read.open_memory(bytes)) throw std::runtime_error("not an archive");
    // next() is tested twice, once for a result and once for an entry inside it, and the copy ends
    // when either is absent.
    for (auto next = read.next(); next && *next; next = read.next()) {
        std::string data;
        // An entry's data arrives in pieces, and an empty chunk marks its end.
        for (auto chunk = read.read_chunk(); chunk && !chunk->empty(); chunk = read.read_chunk()) data += *chunk;
        // A replaced entry keeps its position in the archive, while a dropped one is skipped
        // before it reaches the new zip. Copied entries are added with the builder's default
        // method, whatever method they had before.
        if ((*next)->name == entry) {
            replaced = true;
            if (!content) continue;
            data = *content;
        }
        zip.add((*next)->name, data);
    }
    // Reached with replaced still false only when no entry had that name; the new one then goes
    // last. When leaving out an entry that is not there, nothing is added.
    if (!replaced && content) zip.add(entry, *content);
    return zip.bytes();
}

}  // namespace

std::string StandInInstallers::with_entry(const std::string& bytes, const std::string& entry, const std::string& content) {
    return rewritten(bytes, entry, content);
}

// Naming an entry that is not in the archive is no error; the result then holds the same entries
// as before.
std::string StandInInstallers::without_entry(const std::string& bytes, const std::string& entry) {
    return rewritten(bytes, entry, std::nullopt);
}

// Describes a NeoForge client install with two processor steps: one makes the mappings, the next
// patches the client jar with them. The game and loader versions are woven into coordinates,
// contents and arguments alike, so different versions give different paths and hashes.
StandIn StandInInstallers::neoforge(const Target& t, const std::string& game_version, const std::string& version) {
    StandIn out;
    const std::string libraries = (t.game_dir / "libraries").string();
    // Gives the full path that a [coordinate] argument stands for once the installer's
    // placeholders are filled in.
    auto file = [&](const std::string& coordinate) { return libraries + "/" + maven_path(coordinate); };
    const std::string tools = "net.neoforged.installertools:installertools:2.1.10:fatjar";
    const std::string jopt = "net.neoforged:srgutils:1.0.10";
    const std::string mcp = game_version + "-20240808.144430";
    const std::string neoform = "net.neoforged:neoform:" + mcp + ":mappings@tsrg.lzma";
    const std::string mojmaps = "net.minecraft:client:" + game_version + ":mappings@txt";
    const std::string patched = "net.neoforged:minecraft-client-patched:" + version;
    const std::string universal = "net.neoforged:neoforge:" + version + ":universal";
    const std::string fml = "net.neoforged.fancymodloader:loader:4.0.24";
    const std::string newer_alpha = "com.example:alpha:1.5";
    const std::string binpatch = "binary patches of NeoForge " + version;
    const std::string neoform_bytes = "neoform mappings " + mcp;
    // These two libraries hold real jars because the processors are started from them. The other
    // libraries are short texts that only have to match their hashes.
    const std::string processor_jar = read_whole(ORVEL_FAKE_PROCESSOR_JAR), support_jar = read_whole(ORVEL_FAKE_PROCESSOR_SUPPORT_JAR);

    // The expected output of each step is the option that named the file followed by what the step
    // read, in argument order. The patched jar therefore contains the client jar, the mappings
    // output, the neoform data and the patches, and a wrong or missing input changes its hash.
    const std::string mojmaps_out = "--output:mojmaps " + game_version + " client";
    const std::string patched_out = "--output:" + t.client_jar + mojmaps_out + neoform_bytes + binpatch;

    // Building this list also publishes the files, because library() does both. These are what the
    // processors need, kept apart from the libraries the game is launched with.
    Json profile_libraries = {library(tools, processor_jar, Repo::neoforge), library(jopt, support_jar, Repo::neoforge),
                              library(neoform, neoform_bytes, Repo::neoforge)};
    // The libraries come from three places: the fake servers, the archive (universal) and a
    // processor (patched). The patched entry carries the hash of patched_out but is published
    // nowhere, so the patching step has to run for it to exist.
    Json document = {
        {"id", "neoforge-" + version},
        {"time", "2024-10-20T20:47:56.627622213"},
        {"releaseTime", "2024-10-20T20:47:56.627622213"},
        {"type", "release"},
        {"mainClass", "cpw.mods.bootstraplauncher.BootstrapLauncher"},
        {"inheritsFrom", game_version},
        {"arguments",
         {{"game", {"--fml.neoForgeVersion", version, "--fml.fmlVersion", "4.0.24", "--fml.mcVersion", game_version,
                    "--fml.neoFormVersion", "20240808.144430", "--launchTarget", "forgeclient"}},
          {"jvm", {"-Djava.net.preferIPv6Addresses=system", "-DignoreList=client-extra,neoforge-,${version_name}.jar",
                   "-DlibraryDirectory=${library_directory}"}}}},
        {"libraries",
         {library(fml, "fancy mod loader", Repo::neoforge), library(newer_alpha, "a newer alpha", Repo::mojang),
          library(universal, "the universal jar of NeoForge " + version, Repo::archive),
          library(patched, patched_out, Repo::made)}},
    };
    // The first processor is limited to the server and must be skipped on a client. {SIDE},
    // {ROOT}, {INSTALLER} and {MINECRAFT_JAR} are not keys of the data section, so whoever runs
    // the processors supplies them. The outputs of the last step pair the patched file with the
    // hash it must have.
    Json profile = {
        {"spec", 1},
        {"profile", "NeoForge"},
        {"version", "neoforge-" + version},
        {"icon", "data:image/png;base64,iVBORw0KGgo="},
        {"minecraft", game_version},
        {"json", "/version.json"},
        {"logo", "/big_logo.png"},
        {"welcome", "Welcome to the simple NeoForge installer"},
        {"mirrorList", "https://mirrors.neoforged.net"},
        {"hideExtract", true},
        {"data",
         {{"MOJMAPS", sided("[" + mojmaps + "]", "[net.minecraft:server:" + game_version + ":mappings@txt]")},
          {"BINPATCH", sided("/data/client.lzma", "/data/server.lzma")},
          {"PATCHED", sided("[" + patched + "]", "[net.neoforged:minecraft-server-patched:" + version + "]")},
          {"PATCHED_SHA", sided(quoted(sha1(patched_out)), quoted(sha1("the server's")))},
          {"MCP_VERSION", sided(quoted(mcp), quoted(mcp))}}},
        {"processors",
         {processor(tools, {tools, jopt}, {"--task", "EXTRACT_FILES", "--archive", "{INSTALLER}", "--from", "data/run.sh", "--to", "{ROOT}/run.sh"},
                    nullptr, {"server"}),
          processor(tools, {tools, jopt}, {"--task", "DOWNLOAD_MOJMAPS", "--version", game_version, "--side", "{SIDE}", "--output", "{MOJMAPS}"}),
          processor(tools, {tools, jopt},
                    {"--task", "PROCESS_MINECRAFT_JAR", "--input", "{MINECRAFT_JAR}", "--input-mappings", "{MOJMAPS}", "--output", "{PATCHED}",
                     "--extract-libraries-to", "{ROOT}/libraries/", "--neoform-data", "[" + neoform + "]", "--apply-patches", "{BINPATCH}"},
                    {{"{PATCHED}", "{PATCHED_SHA}"}})}},
        {"libraries", profile_libraries},
        {"serverJarPath", "{LIBRARY_DIR}/net/minecraft/server/{MINECRAFT_VERSION}/server-{MINECRAFT_VERSION}.jar"},
    };
    // The client patches are the same binpatch string that went into patched_out; changing one
    // without the other would break the PATCHED_SHA check.
    out.archive = build_archive(profile, {{"version.json", document.dump(2)},
                                          {"data/client.lzma", binpatch},
                                          {"data/server.lzma", "server patches"},
                                          {"data/run.sh", "#!/bin/sh\n"}});
    out.loader_document = document;
    out.main_class = "cpw.mods.bootstraplauncher.BootstrapLauncher";
    // Downloaded, unpacked and processor-made files are listed together, since all of them end up
    // below libraries/. The server-side files from the data section are left out.
    for (const auto& [coordinate, content] :
         std::vector<std::pair<std::string, std::string>>{{tools, processor_jar},
                                                          {jopt, support_jar},
                                                          {neoform, neoform_bytes},
                                                          {mojmaps, mojmaps_out},
                                                          {patched, patched_out},
                                                          {universal, "the universal jar of NeoForge " + version},
                                                          {fml, "fancy mod loader"},
                                                          {newer_alpha, "a newer alpha"}})
        out.files["libraries/" + maven_path(coordinate)] = content;
    // Two runs for three processors, as the server-only one has no place here. Every placeholder
    // is resolved: {BINPATCH} was /data/client.lzma and becomes that entry's extracted copy below
    // the version's downloads directory.
    out.runs = {
        {"--task", "DOWNLOAD_MOJMAPS", "--version", game_version, "--side", "client", "--output", file(mojmaps)},
        {"--task", "PROCESS_MINECRAFT_JAR", "--input", (t.version_dir / (t.version_name + ".jar")).string(), "--input-mappings",
         file(mojmaps), "--output", file(patched), "--extract-libraries-to", libraries + "/", "--neoform-data", file(neoform),
         "--apply-patches", (t.version_dir / "downloads/neoforge-installer-data/data/client.lzma").string()},
    };
    return out;
}

// Describes a Forge install with a chain of three steps: mappings are extracted, the client jar is
// split into slim and extra, and the slim jar is patched. The version document is read from
// real_document, which must be readable, valid JSON because the parse result is used directly.
StandIn StandInInstallers::forge_1_17_1(const Target& t, const fs::path& real_document) {
    StandIn out;
    const std::string libraries = (t.game_dir / "libraries").string();
    auto file = [&](const std::string& coordinate) { return libraries + "/" + maven_path(coordinate); };
    const std::string processor_jar = read_whole(ORVEL_FAKE_PROCESSOR_JAR), support_jar = read_whole(ORVEL_FAKE_PROCESSOR_SUPPORT_JAR);
    const std::string tools = "net.minecraftforge:installertools:1.2.6";
    const std::string splitter = "net.minecraftforge:jarsplitter:1.1.4";
    const std::string patcher = "net.minecraftforge:binarypatcher:1.0.12:fatjar";
    const std::string jopt = "net.minecraftforge:srgutils:0.4.3";
    const std::string mcp_zip = "de.oceanlabs.mcp:mcp_config:1.17.1-20210706.113038@zip";
    const std::string mappings = "de.oceanlabs.mcp:mcp_config:1.17.1-20210706.113038:mappings@txt";
    const std::string slim = "net.minecraft:client:1.17.1-20210706.113038:slim";
    const std::string extra = "net.minecraft:client:1.17.1-20210706.113038:extra";
    const std::string patched = "net.minecraftforge:forge:1.17.1-37.0.97:client";
    const std::string mcp_bytes = "mcp config zip", binpatch = "binary patches of Forge 1.17.1-37.0.97";
    const std::string mappings_out = "--output:" + mcp_bytes;
    // One run of the splitter writes both files from the same inputs, so only the leading option
    // name tells their contents and hashes apart.
    const std::string slim_out = "--slim:" + t.client_jar + mappings_out, extra_out = "--extra:" + t.client_jar + mappings_out;
    // The patcher reads the slim jar, not the original client jar, so an error in an earlier step
    // carries through to this hash.
    const std::string patched_out = "--output:" + slim_out + binpatch;

    std::ifstream in(real_document);
    std::stringstream text;
    text << in.rdbuf();
    Json document = *parse_json(text.str());
    // The real document's libraries, with our bytes' hashes, served where their addresses point.
    for (auto& entry : document["libraries"]) {
        const std::string name = entry["name"];
        // Putting the name into the content gives each differently named library its own hash, so
        // a file stored in the wrong place is noticed.
        const std::string content = "jar of " + name;
        // Taken by reference, so the new hash and size land in the document that is later written
        // out as version.json. The address and path stay as they were.
        auto& artifact = entry["downloads"]["artifact"];
        artifact["sha1"] = sha1(content);
        artifact["size"] = content.size();
        const std::string url = artifact["url"];
        game_.publish(served(url), content);
        out.files["libraries/" + artifact["path"].get<std::string>()] = content;
    }
    // None of the processors names a side, so all three run on a client. The mappings step lists
    // no outputs and so has no hash to be checked against, but the splitter's hashes cover the
    // mappings indirectly, because slim_out and extra_out contain them.
    Json profile = {
        {"_comment_", {"Please do not automate the download and installation of Forge."}},
        {"spec", 0},
        {"profile", "forge"},
        {"version", "1.17.1-forge-37.0.97"},
        {"path", nullptr},
        {"minecraft", "1.17.1"},
        {"serverJarPath", "{LIBRARY_DIR}/net/minecraft/server/{MINECRAFT_VERSION}/server-{MINECRAFT_VERSION}.jar"},
        {"json", "/version.json"},
        {"logo", "/big_logo.png"},
        {"welcome", "Welcome to the simple Forge installer."},
        {"mirrorList", "https://files.minecraftforge.net/mirrors-2.0.json"},
        {"data",
         {{"MAPPINGS", sided("[" + mappings + "]", "[" + mappings + "]")},
          {"MC_SLIM", sided("[" + slim + "]", "[net.minecraft:server:1.17.1-20210706.113038:slim]")},
          {"MC_SLIM_SHA", sided(quoted(sha1(slim_out)), quoted(sha1("server slim")))},
          {"MC_EXTRA", sided("[" + extra + "]", "[net.minecraft:server:1.17.1-20210706.113038:extra]")},
          {"MC_EXTRA_SHA", sided(quoted(sha1(extra_out)), quoted(sha1("server extra")))},
          {"BINPATCH", sided("/data/client.lzma", "/data/server.lzma")},
          {"PATCHED", sided("[" + patched + "]", "[net.minecraftforge:forge:1.17.1-37.0.97:server]")},
          {"PATCHED_SHA", sided(quoted(sha1(patched_out)), quoted(sha1("server patched")))},
          {"MCP_VERSION", sided("'20210706.113038'", "'20210706.113038'")}}},
        {"processors",
         {processor(tools, {tools, jopt}, {"--task", "MCP_DATA", "--input", "[" + mcp_zip + "]", "--output", "{MAPPINGS}", "--key", "mappings"}),
          processor(splitter, {splitter, jopt}, {"--input", "{MINECRAFT_JAR}", "--slim", "{MC_SLIM}", "--extra", "{MC_EXTRA}", "--srg", "{MAPPINGS}"},
                    {{"{MC_SLIM}", "{MC_SLIM_SHA}"}, {"{MC_EXTRA}", "{MC_EXTRA_SHA}"}}),
          processor(patcher, {patcher, jopt}, {"--clean", "{MC_SLIM}", "--output", "{PATCHED}", "--apply", "{BINPATCH}"},
                    {{"{PATCHED}", "{PATCHED_SHA}"}})}},
        {"libraries",
         {library(tools, processor_jar, Repo::forge), library(splitter, processor_jar, Repo::forge), library(patcher, processor_jar, Repo::forge),
          library(jopt, support_jar, Repo::forge), library(mcp_zip, mcp_bytes, Repo::forge)}},
    };
    out.archive = build_archive(profile, {{"version.json", document.dump(2)}, {"data/client.lzma", binpatch}, {"data/server.lzma", "server"}});
    out.loader_document = document;
    out.main_class = "cpw.mods.bootstraplauncher.BootstrapLauncher";
    // Joins the document's libraries recorded in the loop above. The four processor-made files and
    // the mcp zip are added, while the processors' own jars are not listed.
    for (const auto& [coordinate, content] : std::vector<std::pair<std::string, std::string>>{
             {mappings, mappings_out}, {slim, slim_out}, {extra, extra_out}, {patched, patched_out}, {mcp_zip, mcp_bytes}})
        out.files["libraries/" + maven_path(coordinate)] = content;
    const std::string client = (t.version_dir / (t.version_name + ".jar")).string();
    // In processor order, with each step's output path appearing again as an input of a later one:
    // the mappings go to the splitter and the slim jar to the patcher.
    out.runs = {
        {"--task", "MCP_DATA", "--input", file(mcp_zip), "--output", file(mappings), "--key", "mappings"},
        {"--input", client, "--slim", file(slim), "--extra", file(extra), "--srg", file(mappings)},
        {"--clean", file(slim), "--output", file(patched), "--apply", (t.version_dir / "downloads/forge-installer-data/data/client.lzma").string()},
    };
    return out;
}

// Describes an installer without processors: the libraries only have to be downloaded or unpacked,
// so out.runs is not filled in. The target is not needed because no path or content depends on it.
StandIn StandInInstallers::forge_1_12_2(const Target&) {
    StandIn out;
    const std::string forge = "net.minecraftforge:forge:1.12.2-14.23.5.2860";
    Json entries = Json::array();
    // Each library is paired with the place it comes from, so one install covers the archive, both
    // Forge addresses and Mojang's. Only Forge's own jar is packed in the archive.
    for (const auto& [coordinate, repo] : std::vector<std::pair<std::string, Repo>>{
             {forge, Repo::archive},
             {"net.minecraft:launchwrapper:1.12", Repo::mojang},
             {"org.ow2.asm:asm-all:5.2", Repo::forge_legacy},
             {"org.jline:jline:3.5.1", Repo::forge},
             {"com.typesafe.akka:akka-actor_2.11:2.3.3", Repo::forge},
             {"net.sf.jopt-simple:jopt-simple:5.0.3", Repo::mojang},
             {"lzma:lzma:0.0.1", Repo::mojang},
             {"java3d:vecmath:1.5.2", Repo::mojang}}) {
        const std::string content = "jar of " + coordinate;
        entries.push_back(library(coordinate, content, repo));
        out.files["libraries/" + maven_path(coordinate)] = content;
    }
    // Set before the document is built, because mainClass is taken from it.
    out.main_class = "net.minecraft.launchwrapper.Launch";
    // Arguments are given in the older form, as one minecraftArguments string that repeats the
    // game's own options and adds the tweak class, instead of separate game and jvm lists.
    Json document = {
        {"_comment_", {"Please do not automate the download and installation of Forge."}},
        {"id", "1.12.2-forge-14.23.5.2860"},
        {"time", "2019-11-04T23:06:17+00:00"},
        {"releaseTime", "2019-11-04T23:06:17+00:00"},
        {"type", "release"},
        {"mainClass", out.main_class},
        {"inheritsFrom", "1.12.2"},
        {"logging", Json::object()},
        {"minecraftArguments",
         "--username ${auth_player_name} --version ${version_name} --gameDir ${game_directory} --assetsDir ${assets_root} "
         "--assetIndex ${assets_index_name} --uuid ${auth_uuid} --accessToken ${auth_access_token} --userType ${user_type} "
         "--tweakClass net.minecraftforge.fml.common.launcher.FMLTweaker --versionType Forge"},
        {"libraries", entries},
    };
    // The path field names Forge's own jar by coordinate; its bytes lie in the archive under
    // maven/ and the matching repository path. With no processors, data and the profile's
    // libraries stay empty.
    Json profile = {
        {"_comment_", {"Please do not automate the download and installation of Forge."}},
        {"spec", 0},
        {"profile", "forge"},
        {"version", "1.12.2-forge-14.23.5.2860"},
        {"icon", "data:image/png;base64,iVBORw0KGgo="},
        {"json", "/version.json"},
        {"path", forge},
        {"logo", "/big_logo.png"},
        {"minecraft", "1.12.2"},
        {"welcome", "Welcome to the simple Forge installer."},
        {"data", Json::object()},
        {"processors", Json::array()},
        {"libraries", Json::array()},
    };
    out.archive = build_archive(profile, {{"version.json", document.dump(2)}});
    out.loader_document = document;
    return out;
}

// Describes the oldest layout here: the version document sits inside install_profile.json as
// versionInfo, and there is no version.json entry. The file at real_version_info must be readable,
// valid JSON, since the parse result is used directly.
StandIn StandInInstallers::forge_1_7_10(const Target&, const fs::path& real_version_info) {
    StandIn out;
    std::ifstream in(real_version_info);
    std::stringstream text;
    text << in.rdbuf();
    Json version_info = *parse_json(text.str());
    const std::string universal = "net.minecraftforge:forge:1.7.10-10.13.4.1614-1.7.10";
    const std::string universal_file = "forge-1.7.10-10.13.4.1614-1.7.10-universal.jar";
    const std::string universal_bytes = "the universal jar of Forge 1.7.10-10.13.4.1614";
    for (auto& entry : version_info["libraries"]) {
        const std::string name = entry["name"];
        const std::string path = maven_path(name);
        // Forge's own jar comes out of the archive, so it is not published. It lies there under
        // universal_file but is installed by coordinate, which drops the -universal ending:
        // forge-1.7.10-10.13.4.1614-1.7.10.jar.
        if (name == universal) {
            out.files["libraries/" + path] = universal_bytes;
            continue;
        }
        // The Forge Maven keeps the Scala jars repacked with a checksums.sha1 of their own; the
        // document lists that file's SHA-1 beside the plain jar's.
        std::string content = "jar of " + name;
        if (name == "org.scala-lang:scala-library:2.11.1") {
            const std::string klass = "class bytes";
            const std::string index = sha1(klass) + " scala/Predef.class\n";
            content = ZipBuilder().add("scala/Predef.class", klass).add("checksums.sha1", index).bytes();
            // The first hash matches no bytes that are served, so the jar can be accepted only
            // through the second, the hash of the checksums.sha1 inside it. The index line holds
            // the SHA-1 of the class entry, so the jar's contents can be checked too.
            entry["checksums"] = {sha1("the jar before it was repacked"), sha1(index)};
        } else if (entry.contains("checksums")) {
            // Only the first hash is swapped for that of the bytes served here; the second stays
            // as the document had it.
            entry["checksums"] = {sha1(content), entry["checksums"][1]};
        }
        // An entry with a url of its own is served from the old Forge address whatever that url
        // says, and one without it falls back to Mojang's libraries.
        const std::string base = entry.contains("url") ? public_base(Repo::forge_legacy) : public_base(Repo::mojang);
        game_.publish(served(base + path), content);
        // The hash file is published for each downloaded library, whether or not its entry lists
        // checksums.
        game_.publish(served(base + path) + ".sha1", sha1(content));
        out.files["libraries/" + path] = content;
    }
    // Here path tells where the universal jar is installed, and filePath which archive entry holds
    // it. version_info is copied in after the loop, so the profile carries the rewritten
    // checksums.
    Json profile = {
        {"install",
         {{"profileName", "Forge"},
          {"target", "1.7.10-Forge10.13.4.1614-1.7.10"},
          {"path", universal},
          {"version", "forge 1.7.10-10.13.4.1614-1.7.10"},
          {"filePath", universal_file},
          {"welcome", "Welcome to the simple Forge installer."},
          {"minecraft", "1.7.10"},
          {"mirrorList", "http://files.minecraftforge.net/mirror-brand.list"},
          {"logo", "/big_logo.png"}}},
        {"versionInfo", version_info},
        {"optionals", Json::array()},
    };
    out.archive = build_archive(profile, {{universal_file, universal_bytes}});
    out.loader_document = version_info;
    out.main_class = "net.minecraft.launchwrapper.Launch";
    return out;
}

}  // namespace orvel::testing
