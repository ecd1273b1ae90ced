#include "content_fakes.h"

#include <algorithm>
#include <limits>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "platform/digest.h"
#include "platform/text.h"
#include "support/real_fixtures.h"
#include "support/temp_home.h"

namespace orvel::testing {

namespace fs = std::filesystem;

Json real_answer(const std::string& relative) {
    const fs::path path = REAL_FIXTURES / relative;
    if (!fs::exists(path)) {
        ADD_FAILURE() << "the shared real fixture " << path << " is missing";
        return Json::object();
    }
    auto parsed = parse_json(read_file(path));
    if (!parsed) ADD_FAILURE() << path << ": " << parsed.error().message;
    return parsed ? *parsed : Json::object();
}

std::string sha1_of(const std::string& bytes) { return digest::sha1_hex(bytes); }

ContentEndpoints FakeContentServices::endpoints() const {
    ContentEndpoints e;
    e.modrinth_api = api.url("/modrinth");
    e.curseforge_api = api.url("/curseforge");
    e.curseforge_console = "https://console.example/keys";
    e.modrinth_primary = files.url("/cdn");
    e.modrinth_raw = files.url("/raw");
    e.modrinth_alternate = files.url("/alt");
    e.curseforge_edge = files.url("/edge");
    e.curseforge_media = files.url("/media");
    e.fabric_meta = meta.url("/fabric");
    e.quilt_meta = meta.url("/quilt");
    e.forge_maven = meta.url("/forge");
    e.neoforge_maven = meta.url("/neoforge");
    return e;
}

std::string FakeContentServices::host_file(const std::string& path, const std::string& content) {
    files.serve(path, content);
    return files.url(path);
}

Json FakeContentServices::modrinth_version(const std::string& file_name, const std::string& url,
                                           const std::string& content,
                                           const std::vector<FakeDependency>& dependencies) const {
    Json version = real_answer("5-service-answers/modrinth/getVersion.json");
    Json file = version["files"][0];
    file["filename"] = file_name;
    file["url"] = url;
    file["hashes"]["sha1"] = sha1_of(content);
    file["size"] = content.size();
    version["files"] = Json::array({file});
    Json deps = Json::array();
    const Json embedded = version["dependencies"][1];
    for (const auto& dep : dependencies) {
        Json entry = version["dependencies"][0];
        entry["project_id"] = dep.project_id;
        entry["dependency_type"] = dep.type;
        deps.push_back(entry);
    }
    deps.push_back(embedded);  // a bundled file the service lists too, never a dependency to fetch
    version["dependencies"] = deps;
    return version;
}

RouteHandle FakeContentServices::modrinth_versions(const std::string& project_id, const Json& versions) {
    return api.serve_json("/modrinth/v2/project/" + project_id + "/version", versions);
}

RouteHandle FakeContentServices::modrinth_titles(const std::vector<std::pair<std::string, std::string>>& id_and_title) {
    Json projects = Json::array();
    const Json real = real_answer("5-service-answers/modrinth/getProject.json");
    for (const auto& [id, title] : id_and_title) {
        Json project = real;
        project["id"] = id;
        project["title"] = title;
        projects.push_back(project);
    }
    return api.serve_json("/modrinth/v2/projects", projects);
}

Json FakeContentServices::curseforge_file(std::uint64_t file_id, const std::string& file_name, const std::string& url,
                                          const std::string& content, const std::vector<std::uint64_t>& required) const {
    Json record = real_answer("5-service-answers/curseforge/getModFile.json")["data"];
    record["id"] = file_id;
    record["fileName"] = file_name;
    record["fileLength"] = content.size();
    record["hashes"][0]["value"] = sha1_of(content);
    if (url.empty()) record.erase("downloadUrl");
    else record["downloadUrl"] = url;
    Json deps = Json::array();
    for (std::uint64_t id : required) deps.push_back(Json{{"modId", id}, {"relationType", 3}});
    deps.push_back(Json{{"modId", 1}, {"relationType", 2}});  // an optional one
    record["dependencies"] = deps;
    return record;
}

namespace {

// The service refuses a request without its key before anything else, with an empty body.
bool lacks_curseforge_key(const HttpRequest& request) { return request.header("x-api-key").empty(); }

HttpResponse curseforge_forbidden() { return HttpResponse::text("", 403); }

// The id list of a lookup body as the service takes it, or nothing where it answers 400.
std::optional<std::vector<std::int64_t>> lookup_ids(const HttpRequest& request, const std::string& list_key) {
    if (ascii_lower(request.header("content-type")).rfind("application/json", 0) != 0) return std::nullopt;
    auto body = parse_json(request.body);
    if (!body || !body->is_object()) return std::nullopt;
    const auto list = body->find(list_key);
    if (list == body->end() || !list->is_array()) return std::nullopt;
    if (list_key == "modIds")
        if (auto pc = body->find("filterPcOnly"); pc != body->end() && !pc->is_boolean() && !pc->is_null()) return std::nullopt;
    std::vector<std::int64_t> ids;
    for (const auto& id : *list) {
        // The service's ids are 32-bit whole numbers.
        using Id = std::numeric_limits<std::int32_t>;
        if (!id.is_number_integer() || id.get<std::int64_t>() < Id::min() || id.get<std::int64_t>() > Id::max())
            return std::nullopt;
        ids.push_back(id.get<std::int64_t>());
    }
    return ids;
}

}  // namespace

RouteHandle FakeContentServices::curseforge_files(const std::string& mod_id, const Json& records) {
    return api.on("GET", "/curseforge/v1/mods/" + mod_id + "/files", [records](const HttpRequest& request) {
        if (lacks_curseforge_key(request)) return curseforge_forbidden();
        return HttpResponse::json({{"data", records}});
    });
}

RouteHandle FakeContentServices::curseforge_lookup(const std::string& path, CurseForgeLookup answer) {
    const std::string list_key = path == "/v1/mods/files" ? "fileIds" : "modIds";
    return api.on("POST", "/curseforge" + path, [list_key, answer = std::move(answer)](const HttpRequest& request) {
        if (lacks_curseforge_key(request)) return curseforge_forbidden();
        auto ids = lookup_ids(request, list_key);
        if (!ids) return HttpResponse::status_only(400);
        return HttpResponse::json({{"data", answer(*ids)}});
    });
}

RouteHandle FakeContentServices::curseforge_file_lookup(const Json& records) {
    return curseforge_lookup("/v1/mods/files", [records](const std::vector<std::int64_t>& ids) {
        Json data = Json::array();
        for (const auto& record : records)
            if (std::find(ids.begin(), ids.end(), record.value("id", std::int64_t{-1})) != ids.end()) data.push_back(record);
        return data;
    });
}

void FakeContentServices::modrinth_hashes(const std::map<std::string, std::string>& project_of_sha1) {
    const Json real = real_answer("5-service-answers/modrinth/getVersion.json");
    api.on("POST", "/modrinth/v2/version_files", [real, project_of_sha1](const HttpRequest& request) {
        auto asked = parse_json(request.body);
        if (!asked || !asked->is_object() || !(*asked)["hashes"].is_array() || (*asked)["algorithm"] != "sha1")
            return HttpResponse::status_only(400);
        Json answer = Json::object();
        for (const auto& hash : (*asked)["hashes"]) {
            if (!hash.is_string() || !project_of_sha1.count(hash.get<std::string>())) continue;
            Json version = real;
            version["project_id"] = project_of_sha1.at(hash.get<std::string>());
            version["files"][0]["hashes"]["sha1"] = hash;
            answer[hash.get<std::string>()] = std::move(version);
        }
        return HttpResponse::json(answer);
    });
}

void FakeContentServices::curseforge_projects(const std::map<std::uint64_t, std::uint64_t>& class_of_project) {
    const Json real = real_answer("5-service-answers/curseforge/getMod.json")["data"];
    curseforge_lookup("/v1/mods", [real, class_of_project](const std::vector<std::int64_t>& ids) {
        Json data = Json::array();
        for (std::int64_t id : ids) {
            if (id < 0 || !class_of_project.count(static_cast<std::uint64_t>(id))) continue;
            Json project = real;
            project["id"] = id;
            project["classId"] = class_of_project.at(static_cast<std::uint64_t>(id));
            data.push_back(std::move(project));
        }
        return data;
    });
}

}  // namespace orvel::testing
