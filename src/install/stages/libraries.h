#pragma once
// The libraries stage: every library of the version document into `libraries` in Maven layout, at
// most 32 downloads at once, one parallel retry pass (16) for what failed, and a stop when a library
// is still missing, so the game never starts with part of its class path.
#include "install/stages/stage_context.h"
#include "platform/json.h"
#include "platform/result.h"

#include <memory>
#include <optional>

namespace orvel::install {

Result<void> install_libraries(const StageContext& run, const SortedJson& document);

// The download of one `libraries` entry as this stage makes it (its artifact, else its Maven
// coordinate from the entry's repository or the default one); none for an entry of another system,
// one of natives archives only, one without a usable path, or one with nowhere to fetch it from.
std::optional<download::MirrorJob> library_download(const StageContext& run, const SortedJson& entry);

// The same stage in two halves, so that its first pass can run while the client file downloads:
// the constructor checks what is present and starts the downloads without a word to the page; finish()
// then is the stage as the page sees it (its events, the wait, the retries, the verdict). Destroying
// a pass that was not finished waits for its downloads (set the run's halt to end them soon).
class LibraryPass {
public:
    LibraryPass(const StageContext& run, const SortedJson& document);
    ~LibraryPass();
    LibraryPass(const LibraryPass&) = delete;
    LibraryPass& operator=(const LibraryPass&) = delete;
    Result<void> finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace orvel::install
