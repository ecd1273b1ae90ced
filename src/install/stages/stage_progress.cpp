#include "install/stages/stage_progress.h"

#include <algorithm>
#include <string>

namespace orvel::install {

int CountedStage::progress_at(std::size_t done, std::size_t total) const {
    const auto span = static_cast<std::size_t>(to - from);
    if (total == 0) return to;
    return from + static_cast<int>(std::min(done * span / total, span));
}

void emit_progress(Emitter& events, std::string_view text, int progress) {
    Json payload = Json::object();
    payload["stage"] = std::string(text);
    payload["progress"] = static_cast<std::uint64_t>(progress < 0 ? 0 : progress);
    events.emit("download-progress", payload);
}

}  // namespace orvel::install
