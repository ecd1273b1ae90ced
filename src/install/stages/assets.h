#pragma once
// The assets stage: the version's asset index into `assets/indexes`, every object it lists into
// `assets/objects` by hash (64 downloads at once), then one verification pass over every object that
// completes what is missing and stops the installation when anything still is; then the copies under
// their own names that the index asks for (virtual, map_to_resources) and the game's logging
// configuration into `assets/log_configs`.
#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "install/stages/stage_context.h"
#include "platform/json.h"
#include "platform/result.h"

namespace orvel::install {

Result<void> install_assets(const StageContext& run, const SortedJson& document);

// The document's asset index fetched (the official address, then each mirror) into assets/indexes.
Result<void> store_asset_index(const StageContext& run, const SortedJson& document);

// The download of the game's logging configuration (`logging.client.file`) into
// assets/log_configs/<id>, checked against its SHA-1; none when the document names none.
std::optional<download::MirrorJob> logging_job(const StageContext& run, const SortedJson& document);

// The same stage in two halves, as LibraryPass: the constructor fetches and stores the index, checks
// what is present and starts the downloads without a word to the page; finish() is the stage as the
// page sees it (its events, the wait, the verification pass, the verdict; a failure to get the index
// is told there too). Destroying a pass that was not finished waits for its downloads.
class AssetPass {
public:
    AssetPass(const StageContext& run, const SortedJson& document);
    ~AssetPass();
    AssetPass(const AssetPass&) = delete;
    AssetPass& operator=(const AssetPass&) = delete;
    Result<void> finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The verification and completion pass, one object at a time; answers how many are still missing.
// Objects whose hash is in `verified` were checked by this run's first pass (found intact, or
// fetched and checked as they arrived) and count as present without being read again.
std::size_t retry_failed_assets(const StageContext& run, const SortedJson& objects,
                                const std::set<std::string>& verified = {});

}  // namespace orvel::install
