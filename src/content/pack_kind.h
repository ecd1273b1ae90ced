#pragma once
// Resource packs and shader packs: one family of like operations, told apart by this table.
namespace orvel::content {

enum class PackKind { resource, shader };

struct PackFamily {
    const char* facet;             // Modrinth project type facet
    const char* folder;            // inside the version folder
    const char* query_failed;      // "{}" = the client's reason
    const char* query_status;      // "{}" = status and reason phrase
    const char* answer_not_json;   // "{}" = the parser's reason
    const char* answer_not_array;
    const char* no_version_fits;   // "{}" = the version name
    const char* no_usable_file;
};

const PackFamily& pack_family(PackKind kind);

}  // namespace orvel::content
