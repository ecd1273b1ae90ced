#pragma once
// Modrinth, CurseForge, their file hosts and the loader services on loopback. Answers are built on the
// real answers in the shared fixtures (a search, a version, a CurseForge mod and file), changed only
// where a test needs other values, so the readers see the services' real shapes.
//
//   FakeContentServices services;
//   services.modrinth_versions("AANobbMI", {services.modrinth_version("a.jar", services.host_file("/cdn/a.jar", "A"))});
//   ContentEndpoints e = services.endpoints();
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/endpoints.h"
#include "platform/json.h"
#include "support/fake_http_server.h"

namespace orvel::testing {

// A file of the shared real fixtures, parsed; the test fails (never skips) when it is missing.
Json real_answer(const std::string& relative);

// One dependency of a Modrinth version: (project id, dependency_type).
struct FakeDependency {
    std::string project_id;
    std::string type = "required";
};

class FakeContentServices {
public:
    FakeHttpServer api;    // /modrinth (Modrinth API) and /curseforge (CurseForge API)
    FakeHttpServer files;  // file origins: /cdn (primary), /raw, /alt (alternate), /edge, /media
    FakeHttpServer meta;   // loader services: /fabric, /quilt, /forge, /neoforge

    ContentEndpoints endpoints() const;

    // Serves `content` at `path` on the file server and answers its full address.
    std::string host_file(const std::string& path, const std::string& content);

    // The real version answer with one file (primary) and these dependencies.
    Json modrinth_version(const std::string& file_name, const std::string& url, const std::string& content,
                          const std::vector<FakeDependency>& dependencies = {}) const;
    // GET /v2/project/<id>/version answers `versions` (whatever query it carries).
    RouteHandle modrinth_versions(const std::string& project_id, const Json& versions);
    // GET /v2/projects answers the projects with these titles.
    RouteHandle modrinth_titles(const std::vector<std::pair<std::string, std::string>>& id_and_title);

    // The real file record with this name, address (empty: none), content's SHA-1 and size, and
    // required dependencies on these CurseForge mod ids.
    Json curseforge_file(std::uint64_t file_id, const std::string& file_name, const std::string& url,
                         const std::string& content, const std::vector<std::uint64_t>& required = {}) const;
    // GET /v1/mods/<id>/files answers {"data": records} (403 without the key, as the service).
    RouteHandle curseforge_files(const std::string& mod_id, const Json& records);

    // The service's two lookups by POST, in its documented shapes: /v1/mods/files takes
    // {"fileIds": [ids]}, /v1/mods takes {"modIds": [ids], "filterPcOnly": optional boolean}; both
    // answer {"data": [records]}. As the service does, a request without the x-api-key header is
    // refused with 403 and an empty body, and one whose body is not that JSON object (not sent as
    // JSON, not an object, the id list missing or not an array, an id that is not a whole number,
    // filterPcOnly not a boolean) with 400. Otherwise `answer` gets the ids asked for and gives the
    // records for "data".
    using CurseForgeLookup = std::function<Json(const std::vector<std::int64_t>& ids)>;
    RouteHandle curseforge_lookup(const std::string& path, CurseForgeLookup answer);
    // POST /v1/mods/files answers, like the service, only the records among `records` whose id was
    // asked for.
    RouteHandle curseforge_file_lookup(const Json& records);
    // POST /v1/mods (the project lookup) answers, like the service, only the projects it knows among
    // the `modIds` asked for: the real project record with this id and class (6 mods, 12 resource
    // packs, 6552 shader packs).
    void curseforge_projects(const std::map<std::uint64_t, std::uint64_t>& class_of_project);

    // POST /v2/version_files (the hash lookup) answers, like the service, an object holding only the
    // hashes it knows among those asked for, each with the real version record of that project.
    void modrinth_hashes(const std::map<std::string, std::string>& project_of_sha1);

    // Full address of a path on the API server (for request checks).
    std::string modrinth_url(const std::string& path) const { return api.url("/modrinth" + path); }
};

std::string sha1_of(const std::string& bytes);

}  // namespace orvel::testing
