#include "install/stages/libraries.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "download/parallel_pass.h"
#include "install/stages/counted_pass.h"
#include "platform/digest.h"
#include "platform/safe_path.h"
#include "version/library_place.h"
#include "version/rules.h"

namespace orvel::install {

namespace fs = std::filesystem;

namespace {

constexpr std::ptrdiff_t FIRST_PASS_PERMITS = 32;
constexpr std::ptrdiff_t RETRY_PERMITS = 16;

struct LibraryJob {
    std::string url;
    fs::path path;
    std::string sha1;          // empty when the entry gave none
    bool coordinate = false;   // named only by its Maven coordinate: checked against the published .sha1
};

download::MirrorJob mirror_job(const LibraryJob& job) {
    download::MirrorJob out;
    out.url = job.url;
    out.destination = job.path;
    if (!job.sha1.empty()) out.sha1 = job.sha1;
    out.sha1_from_repository = job.coordinate;
    return out;
}

// What one entry would fetch; none when it needs nothing. Whether a file already present with the
// entry's hash is intact is for the caller to check; a coordinate-only library already present
// counts as needing nothing unless `even_if_present`.
std::optional<LibraryJob> choose(const StageContext& run, const SortedJson& entry, const fs::path& libraries,
                                 bool even_if_present = false) {
    // A library meant for another system (an older LWJGL for macOS beside this system's) is not fetched.
    if (!entry.is_object() || !version::entry_allowed_here(entry)) return std::nullopt;
    const SortedJson* downloads = object_member(entry, "downloads");
    const SortedJson* artifact = downloads ? object_member(*downloads, "artifact") : nullptr;
    // Native archives of older versions: only classifiers, no plain jar exists. The natives stage
    // fetches the archive for this system.
    if (downloads != nullptr && artifact == nullptr && member(*downloads, "classifiers") != nullptr) return std::nullopt;
    // Where the launch looks for it, as it reads the same entry.
    auto relative = version::library_relative_path(entry);
    if (!relative) return std::nullopt;
    fs::path destination = libraries / *relative;
    if (artifact != nullptr) return LibraryJob{text_or_empty(*artifact, "url"), destination, text_or_empty(*artifact, "sha1")};
    std::error_code ec;
    if (!even_if_present && fs::exists(destination, ec)) return std::nullopt;
    const std::string* base = text_member(entry, "url");
    std::string url = base != nullptr ? *base + *relative : run.downloads.endpoints.fabric_maven + "/" + *relative;
    return LibraryJob{url, destination, "", true};
}

struct FirstPass {
    std::atomic<std::size_t> completed{0};
    std::mutex failures_mutex;  // guards failures
    std::vector<LibraryJob> failures;
};

}  // namespace

std::optional<download::MirrorJob> library_download(const StageContext& run, const SortedJson& entry) {
    auto job = choose(run, entry, run.game_dir / "libraries", true);
    if (!job || (job->url.empty() && !job->coordinate)) return std::nullopt;
    return mirror_job(*job);
}

struct LibraryPass::State {
    explicit State(const StageContext& r) : run(r), tasks(FIRST_PASS_PERMITS) {}
    StageContext run;
    bool invalid = false;  // the document's libraries are no list
    bool started = false;  // false: a cancel came before the lanes started
    std::size_t total = 0;
    std::shared_ptr<FirstPass> pass = std::make_shared<FirstPass>();
    std::vector<LibraryJob> jobs;
    // Last: destroyed first, it joins the lanes while what they use is still there.
    download::ParallelPass tasks;
};

LibraryPass::LibraryPass(const StageContext& run, const SortedJson& document) : state_(std::make_unique<State>(run)) {
    State& s = *state_;
    const SortedJson* listed = array_member(document, "libraries");
    if (listed == nullptr) {
        s.invalid = true;
        return;
    }
    const SortedJson& libraries = *listed;
    const fs::path root = run.game_dir / "libraries";
    s.total = libraries.size();

    // Files already present are hashed side by side, one lane per core, rather than one after another.
    std::vector<std::optional<LibraryJob>> chosen;
    for (const auto& entry : libraries) chosen.push_back(choose(run, entry, root));
    std::vector<char> intact(chosen.size(), 0);
    download::parallel_for(chosen.size(), download::hash_lanes(), [&](std::size_t i) {
        if (chosen[i] && !chosen[i]->sha1.empty()) intact[i] = digest::file_has_sha1(chosen[i]->path, chosen[i]->sha1);
    });
    // One task per destination: two entries naming one file must not write it at the same time.
    std::set<fs::path> scheduled;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        if (!chosen[i] || intact[i] || !scheduled.insert(chosen[i]->path).second) {
            ++s.pass->completed;
            continue;
        }
        s.jobs.push_back(std::move(*chosen[i]));
    }
    run.downloads.log.say(fmt::format("库下载任务已创建: {} 个, 总数: {}\n", s.jobs.size(), s.total));

    auto library_task = [&s](std::size_t i) -> std::function<void()> {
        return [&run = s.run, pass = s.pass, job = s.jobs[i]] {
            if (!is_cancelled(run)) {
                auto done = job.url.empty() && !job.coordinate ? Result<void>() : download::download_with_mirrors(run.downloads, mirror_job(job));
                if (!done) {
                    run.downloads.log.say(fmt::format("库下载失败: {} - {}\n", job.url, done.error().message));
                    std::lock_guard lock(pass->failures_mutex);
                    pass->failures.push_back(job);
                }
            }
            ++pass->completed;
        };
    };
    s.started = s.tasks.start_lanes(s.jobs.size(), library_task, run.downloads.cancel, run.downloads.timings.pass_poll,
                                    run.downloads.halt);
}

LibraryPass::~LibraryPass() = default;

Result<void> LibraryPass::finish() {
    State& s = *state_;
    const StageContext& run = s.run;
    Emitter& events = run.downloads.events;
    const auto& timings = run.downloads.timings;
    emit_progress(events, stages::LIBRARIES);
    if (s.invalid) return fail("无效的 libraries 格式");
    auto pass = s.pass;
    ORVEL_CHECK(end_counted_pass(run, s.tasks, s.started, {pass, &pass->completed}, s.total,
                                 {stages::LIBRARY_COUNT, &stages::LIBRARIES_DONE, "下载已取消，终止等待库下载\n"}));

    std::vector<LibraryJob> failures;
    {
        std::lock_guard lock(pass->failures_mutex);
        failures = pass->failures;
    }
    if (!failures.empty()) {
        run.downloads.log.say(fmt::format("有 {} 个库下载失败，并发重试...\n", failures.size()));
        download::ParallelPass retries(RETRY_PERMITS);
        for (const auto& job : failures) {
            if (is_cancelled(run)) return fail(download::CANCELLED_MESSAGE);
            // A cancel here only ends the remaining retries; the count of missing files decides.
            retries.start(
                [&run, job] {
                    if (is_cancelled(run)) return;
                    auto done = download::download_with_mirrors(run.downloads, mirror_job(job));
                    if (!done) run.downloads.log.say(fmt::format("重试仍失败: {} - {}\n", job.url, done.error().message));
                },
                run.downloads.cancel, timings.pass_poll);
        }
        retries.join();
        std::size_t missing = 0;
        std::error_code ec;
        for (const auto& job : failures)
            if (!fs::exists(job.path, ec)) ++missing;
        if (missing > 0)
            return fail(fmt::format("仍有 {} 个依赖库无法下载，已停止安装以避免启动资源缺失，请检查网络后重试", missing));
    }
    emit_progress(events, stages::LIBRARIES_DONE);
    return {};
}

Result<void> install_libraries(const StageContext& run, const SortedJson& document) {
    LibraryPass pass(run, document);
    return pass.finish();
}

}  // namespace orvel::install
