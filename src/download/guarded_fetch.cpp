/*
 * Runs a client stream under limits that one shared timer enforces. Each guarded transfer has a
 * Watch of atomics: the stream's callbacks write times and byte counts into it, and the Watchdog's
 * ticks compare them with the limits. When one passes, trip records the reason and raises the
 * abort flag that the request carries as its cancel flag. guarded_stream removes its entry before
 * it reads the outcome, and fetch_body maps that outcome onto the kinds of a small in-memory body.
 */
#include "download/guarded_fetch.h"

#include <algorithm>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/runtime.h"

namespace orvel::download {

namespace {

using Clock = std::chrono::steady_clock;

struct Watch {
    std::atomic<bool> abort{false};
    std::atomic<int> stop{static_cast<int>(FetchStop::none)};
    std::atomic<bool> head_seen{false};
    std::atomic<Clock::rep> started{0};
    std::atomic<Clock::rep> head_at{0};
    std::atomic<Clock::rep> last_data{0};
    // The speed floor's window: bytes since it began.
    std::atomic<Clock::rep> window_start{0};
    std::atomic<std::uint64_t> window_bytes{0};

    void trip(FetchStop why) {
        int none = static_cast<int>(FetchStop::none);
        // The first reason wins: once stop has left none, later trips change neither it nor abort,
        // so a transfer past both its idle and body limits in one tick reports idle_timeout.
        if (stop.compare_exchange_strong(none, static_cast<int>(why))) abort.store(true);
    }
};

Clock::rep now_ticks() { return Clock::now().time_since_epoch().count(); }

std::chrono::milliseconds since(Clock::rep then) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::duration(now_ticks() - then));
}

// Checks one transfer against its limits; run by the shared watchdog.
void check(Watch& watch, const FetchLimits& limits) {
    if ((limits.cancel && limits.cancel->load(std::memory_order_acquire)) ||
        (limits.halt && limits.halt->load(std::memory_order_acquire))) {
        watch.trip(FetchStop::cancelled);
        return;
    }
    // The idle, floor and body limits wait for the head, since the times they measure from are
    // still 0 until then.
    if (!watch.head_seen) {
        if (limits.head.count() > 0 && since(watch.started) >= limits.head) watch.trip(FetchStop::head_timeout);
        return;
    }
    if (limits.idle.count() > 0 && since(watch.last_data) >= limits.idle) watch.trip(FetchStop::idle_timeout);
    if (limits.idle.count() > 0 && limits.floor > 0 && since(watch.window_start) >= limits.idle) {
        // The exchange reads and clears in one step, so bytes arriving meanwhile count towards the
        // next window rather than being lost.
        const std::uint64_t moved = watch.window_bytes.exchange(0);
        const auto window = static_cast<std::uint64_t>(since(watch.window_start).count());
        watch.window_start = now_ticks();
        // The window is in milliseconds, hence the 1000. With a floor of 1024 and a window of
        // 30000 ms, 30000 bytes give 30000000 against 30720000 and trip, while 30720 bytes pass.
        if (moved * 1000 < limits.floor * window) watch.trip(FetchStop::idle_timeout);
    }
    if (limits.body.count() > 0 && since(watch.head_at) >= limits.body) watch.trip(FetchStop::body_timeout);
}

// One timer for every guarded transfer in flight, rather than one per transfer: a parallel pass runs
// thousands of short transfers, and each timer of their own would cost two hand-overs to the timer
// thread. The timer runs only while some transfer is registered.
class Watchdog {
public:
    static Watchdog& instance() {
        static Watchdog* dog = new Watchdog();  // never destroyed: transfers may outlive static teardown
        return *dog;
    }

    struct Entry {
        std::shared_ptr<Watch> watch;
        FetchLimits limits;
    };

    std::list<Entry>::iterator add(std::shared_ptr<Watch> watch, const FetchLimits& limits) {
        std::lock_guard lock(mutex_);
        auto it = entries_.insert(entries_.end(), Entry{std::move(watch), limits});
        if (!timer_) timer_ = runtime::every(TICK, [this] { tick(); });
        return it;
    }

    void remove(std::list<Entry>::iterator it) {
        std::shared_ptr<runtime::TimerHandle> stopped;
        {
            std::lock_guard lock(mutex_);
            entries_.erase(it);
            if (entries_.empty()) stopped = std::move(timer_);
        }
        // Cancelled outside the lock, because tick takes mutex_ too and a cancel that waited for a
        // running tick would deadlock. The move left timer_ null, so the next add starts a new
        // timer.
        if (stopped) stopped->cancel();
    }

private:
    // Fine enough for the shortest limit a test sets; checks are a few clock reads each.
    static constexpr std::chrono::milliseconds TICK{10};

    void tick() {
        std::lock_guard lock(mutex_);
        for (auto& entry : entries_) check(*entry.watch, entry.limits);
    }

    // Guards entries_ and timer_; checks only set atomics, so holding it through a tick is brief.
    std::mutex mutex_;
    // A list, because each transfer holds an iterator to its entry while others are added and
    // erased.
    std::list<Entry> entries_;
    std::shared_ptr<runtime::TimerHandle> timer_;
};

}  // namespace

StreamOutcome guarded_stream(const http::Client& client, http::Request request, const FetchLimits& limits,
                             const http::HeadSink& on_head, const http::ChunkSink& on_chunk) {
    auto watch = std::make_shared<Watch>();
    watch->started = now_ticks();
    // Replaces whatever cancel flag the request came with; callers stop a transfer through
    // limits.cancel or limits.halt.
    request.cancel = &watch->abort;
    const bool watched = limits.head.count() > 0 || limits.idle.count() > 0 || limits.body.count() > 0 || limits.cancel || limits.halt;
    std::optional<std::list<Watchdog::Entry>::iterator> registered;
    if (watched) registered = Watchdog::instance().add(watch, limits);
    auto result = client.stream(
        request,
        [&](const http::StreamHead& head) {
            auto now = now_ticks();
            watch->head_at = now;
            watch->last_data = now;
            watch->window_start = now;
            // Set after the times above: once this is true the watchdog measures idle, window and
            // body time, and could trip on times still at 0.
            watch->head_seen = true;
            // A limit may have tripped just before the head came; the caller's callback is then
            // not run.
            if (watch->stop != static_cast<int>(FetchStop::none)) return false;
            return on_head(head);
        },
        [&](std::string_view chunk) {
            watch->last_data = now_ticks();
            watch->window_bytes += chunk.size();
            if (watch->stop != static_cast<int>(FetchStop::none)) return false;
            return on_chunk(chunk);
        });
    // Once this returns, no tick reads the limits for this transfer, so the caller's flags may go
    // away.
    if (registered) Watchdog::instance().remove(*registered);
    StreamOutcome outcome{std::move(result), static_cast<FetchStop>(watch->stop.load()), watch->head_seen.load()};
    // A limit that tripped after the transfer had already finished changes nothing.
    if (outcome.result) outcome.stop = FetchStop::none;
    return outcome;
}

BodyFetch fetch_body(const http::Client& client, const std::string& url, const FetchLimits& limits,
                     std::optional<std::chrono::milliseconds> total_limit) {
    http::Request request;
    request.url = url;
    request.headers = {{"Accept-Encoding", "identity"}};
    request.total_limit = total_limit;
    BodyFetch out;
    long status = 0;
    auto outcome = guarded_stream(
        client, request, limits,
        [&](const http::StreamHead& head) {
            status = head.status;
            return head.status >= 200 && head.status < 300;
        },
        [&](std::string_view chunk) {
            out.body.append(chunk);
            return true;
        });
    // Tested before head_seen because a head can arrive just after the limit tripped, leaving both
    // set.
    if (outcome.stop == FetchStop::head_timeout) {
        out.kind = BodyFetch::Kind::head_timeout;
    } else if (!outcome.head_seen) {
        out.kind = BodyFetch::Kind::request_error;
        out.error = outcome.result ? "" : outcome.result.error().message;
    } else if (status < 200 || status >= 300) {
        out.kind = BodyFetch::Kind::status;
        out.status = status;
    } else if (outcome.stop == FetchStop::body_timeout || outcome.stop == FetchStop::idle_timeout) {
        out.kind = BodyFetch::Kind::body_timeout;
    } else if (!outcome.result) {
        out.kind = BodyFetch::Kind::body_error;
        out.error = outcome.result.error().message;
    }
    out.status = status;
    // A partial body is not handed out with a failure; only ok carries bytes.
    if (out.kind != BodyFetch::Kind::ok) out.body.clear();
    return out;
}

}  // namespace orvel::download
