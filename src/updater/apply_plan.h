#pragma once
// The staged plan, plan.json in a version's work folder: what preparing staged and what applying will
// replace. Applying trusts nothing in it that load_for has not checked again.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "updater/workspace.h"

namespace orvel::updater {

struct ApplyPlan {
    std::string version;             // the cleaned version text
    std::filesystem::path target;    // the installed folder that will be replaced
    std::filesystem::path staged;    // the unpacked install folder inside the work folder's `stage`
    std::filesystem::path workdir;   // the version's work folder
    std::uint64_t created_at = 0;    // Unix seconds when the plan was written

    // plan.json in `workdir`: pretty JSON, two-space indentation, keys in field order, no final line
    // feed, replacing an earlier file. Failure: the JSON writer's message (a path that is no UTF-8),
    // or "写入更新计划失败: {}".
    Result<void> save(const std::filesystem::path& workdir) const;

    // The plan of `version` (compared exactly, uncleaned), checked in this order: it exists and parses
    // with all five keys; it belongs to this version; its staged folder exists strictly inside its
    // work folder; the installation still resolves, to the same folder; its work folder lies strictly
    // inside `updates`. Every comparison is made on resolved paths, and the plan answered carries them,
    // so a link written into the plan cannot lead the helper elsewhere.
    static Result<ApplyPlan> load_for(const UpdateSite& site, std::string_view version);
};

// The current Unix time in whole seconds; 0 before 1970.
std::uint64_t now_secs();

}  // namespace orvel::updater
