/*
 * Watches a pass whose jobs raise a shared counter: a reporter callback turns the counter into
 * progress events while the calling thread waits for it to reach the total, then joins the lanes.
 */
#include "install/stages/counted_pass.h"


#include "download/mirror_download.h"

namespace orvel::install {

Result<void> end_counted_pass(const StageContext& run, download::ParallelPass& tasks, bool started,
                              std::shared_ptr<const std::atomic<std::size_t>> completed, std::size_t total,
                              const PassCount& pass) {
    Emitter& events = run.downloads.events;
    const auto& timings = run.downloads.timings;
    std::size_t last_sent = 0;
    download::Reporter reporter(timings.reporter_period, [&events, &run, completed, total, pass, last_sent]() mutable {
        std::size_t c = completed->load();
        bool cancel = is_cancelled(run);
        if (c >= total || cancel) {
            if (!cancel && pass.full) emit_progress(events, *pass.full);
            return false;
        }
        if (c != last_sent) {
            emit_progress(events, pass.count, c, total);
            last_sent = c;
        }
        return true;
    });
    // Lanes that never started could leave the count short of the total, so no wait begins and the
    // result matches a cancel.
    if (!started || !tasks.wait_until([&] { return completed->load() >= total; }, run.downloads.cancel, timings.pass_poll)) {
        run.downloads.log.say(pass.cancelled_note);
        return fail(download::CANCELLED_MESSAGE);
    }
    tasks.join();
    // A full count alone is no proof of success, since jobs skipped by a cancel count themselves
    // too.
    if (is_cancelled(run)) return fail(download::CANCELLED_MESSAGE);
    reporter.finish();
    return {};
}

}  // namespace orvel::install
