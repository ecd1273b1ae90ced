#include "install/stages/assets.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "download/guarded_fetch.h"
#include "download/mirror_rewrite.h"
#include "download/parallel_pass.h"
#include "install/stages/counted_pass.h"
#include "platform/digest.h"
#include "platform/fs.h"
#include "platform/http_status.h"
#include "platform/safe_path.h"
#include "platform/text.h"

namespace orvel::install {

namespace fs = std::filesystem;

namespace {

constexpr std::ptrdiff_t OBJECT_PERMITS = 64;
constexpr std::size_t VERIFY_REPORT_EVERY = 200;

struct AssetObject {
    std::string hash;
    std::string url;
    fs::path path;
};

// The object's hash, when it is a real SHA-1 text: it becomes a folder and a file name.
const std::string* hash_of(const SortedJson& entry) {
    const std::string* hash = text_member(entry, "hash");
    return hash != nullptr && digest::is_sha1_text(*hash) ? hash : nullptr;
}

// Where an object goes and where it comes from; `objects` is the game folder's assets/objects.
AssetObject object_at(const StageContext& run, const fs::path& objects, const std::string& hash) {
    const std::string prefix = hash.substr(0, 2);
    return AssetObject{hash, fmt::format("{}/{}/{}", run.downloads.endpoints.asset_objects, prefix, hash),
                       objects / prefix / hash};
}

download::MirrorJob mirror_job(const AssetObject& object) {
    download::MirrorJob job;
    job.url = object.url;
    job.destination = object.path;
    job.sha1 = object.hash;
    return job;
}

struct IndexFetch {
    std::string id;
    std::string body;
};

Result<IndexFetch> fetch_index(const StageContext& run, const SortedJson& document) {
    const SortedJson* index = object_member(document, "assetIndex");
    if (index == nullptr) return fail("缺少 assetIndex");
    const std::string* url_text = text_member(*index, "url");
    if (url_text == nullptr) return fail("缺少 assetIndex url");
    const std::string url = *url_text;
    std::string id = "legacy";
    if (const std::string* named = text_member(*index, "id"); named != nullptr && files::is_plain_name(*named)) id = *named;

    const auto& e = run.downloads.endpoints;
    std::vector<std::string> candidates{url};
    for (const auto& base : run.downloads.mirror_bases) {
        std::string rewritten = download::rewrite_metadata_for_mirror(url, base, e);
        if (std::find(candidates.begin(), candidates.end(), rewritten) == candidates.end()) candidates.push_back(rewritten);
    }

    using K = download::BodyFetch::Kind;
    const auto& t = run.downloads.timings;
    std::string last_error;
    for (const auto& candidate : candidates) {
        auto fetched = download::fetch_body(run.downloads.client, candidate, {t.metadata_head, 0ms, t.metadata_body}, t.metadata_total);
        switch (fetched.kind) {
            case K::ok: return IndexFetch{id, std::move(fetched.body)};
            case K::request_error: last_error = fmt::format("资源索引请求失败: {} - {}", candidate, fetched.error); break;
            case K::head_timeout: last_error = fmt::format("资源索引请求超时: {}", candidate); break;
            case K::status: last_error = fmt::format("资源索引 HTTP {}: {}", http::status_text(fetched.status), candidate); break;
            case K::body_timeout: last_error = fmt::format("读取资源索引超时: {}", candidate); break;
            case K::body_error: last_error = fmt::format("读取资源索引失败: {}", fetched.error); break;
        }
    }
    return fail(fmt::format("无法下载资源索引：{}", last_error));
}

// Versions 1.6 to 1.7 ("virtual" indexes) read their assets under their own names from
// assets/virtual/<id>, the versions before ("map_to_resources") from the game's resources folder: each
// object the index lists is copied there from the objects folder. A copy of the right size stays.
Result<void> place_named_copies(const StageContext& run, const SortedJson& index, const std::string& id) {
    auto flag = [&](const char* key) {
        const SortedJson* value = member(index, key);
        return value != nullptr && value->is_boolean() && value->get<bool>();
    };
    fs::path target;
    if (flag("map_to_resources"))
        target = run.version_dir / "resources";
    else if (flag("virtual"))
        target = run.game_dir / "assets" / "virtual" / id;
    else
        return {};
    const SortedJson* objects = object_member(index, "objects");
    if (objects == nullptr) return {};
    const fs::path objects_root = run.game_dir / "assets" / "objects";
    struct Copy {
        fs::path from, to;
    };
    std::vector<Copy> copies;
    for (const auto& [name, entry] : objects->items()) {
        const std::string* hash = hash_of(entry);
        // Names come from outside: only a path below the target becomes one.
        auto relative = files::relative_path(name, files::Backslash::separates);
        if (hash == nullptr || !relative) continue;
        copies.push_back({object_at(run, objects_root, *hash).path, target / *relative});
    }
    std::mutex failure_mutex;  // guards failure
    std::optional<std::string> failure;
    download::parallel_for(copies.size(), download::hash_lanes(), [&](std::size_t i) {
        const Copy& copy = copies[i];
        std::error_code ec;
        const auto size = fs::file_size(copy.from, ec);
        if (ec) return;  // the verification pass said it is there; a file gone since is fetched next time
        if (std::error_code same; fs::file_size(copy.to, same) == size && !same) return;
        fs::create_directories(copy.to.parent_path(), ec);
        const fs::path staged = files::temp_sibling(copy.to);
        if (!ec) fs::copy_file(copy.from, staged, fs::copy_options::overwrite_existing, ec);
        if (!ec) fs::rename(staged, copy.to, ec);
        if (ec) {
            std::error_code ignored;
            fs::remove(staged, ignored);
            std::lock_guard lock(failure_mutex);
            if (!failure) failure = ec.message();
        }
    });
    if (failure) return fail(*failure);
    return {};
}

struct FirstPass {
    std::atomic<std::size_t> completed{0};
    std::atomic<std::size_t> failed{0};
    std::mutex fetched_mutex;  // guards fetched
    std::vector<std::string> fetched;  // hashes of the objects this pass downloaded and checked
};

}  // namespace

std::size_t retry_failed_assets(const StageContext& run, const SortedJson& objects, const std::set<std::string>& verified) {
    const std::size_t pass_total = objects.empty() ? 1 : objects.size();
    // Objects this run has already checked are counted without reading them again; the others are
    // hashed side by side first, and fetching what is missing or damaged then goes one object at a
    // time, in name order.
    const fs::path objects_root = run.game_dir / "assets" / "objects";
    std::vector<std::optional<AssetObject>> listed;
    std::vector<char> valid;
    listed.reserve(objects.size());
    valid.reserve(objects.size());
    std::vector<std::size_t> unchecked;
    for (const auto& [name, entry] : objects.items()) {
        const std::string* hash = hash_of(entry);
        if (!hash) {
            listed.emplace_back();  // passed over
            valid.push_back(0);
        } else if (verified.count(*hash)) {
            listed.push_back(AssetObject{*hash, {}, {}});
            valid.push_back(1);
        } else {
            unchecked.push_back(listed.size());
            listed.push_back(object_at(run, objects_root, *hash));
            valid.push_back(0);
        }
    }
    download::parallel_for(unchecked.size(), download::hash_lanes(), [&](std::size_t k) {
        const std::size_t i = unchecked[k];
        valid[i] = digest::file_has_sha1(listed[i]->path, listed[i]->hash);
    });
    std::size_t done = 0, missing = 0;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const auto& object = listed[i];
        if (!object) continue;
        if (!valid[i] && !digest::file_has_sha1(object->path, object->hash)) {
            auto fetched = download::download_with_mirrors(run.downloads, mirror_job(*object));
            if (!fetched) {
                run.downloads.log.say(fmt::format("重试下载失败: {} - {}\n", object->url, fetched.error().message));
                ++missing;
            }
        }
        ++done;
        if (done % VERIFY_REPORT_EVERY == 0)
            emit_progress(run.downloads.events, stages::ASSET_CHECK_COUNT, done, pass_total);
    }
    return missing;
}

struct AssetPass::State {
    explicit State(const StageContext& r) : run(r), tasks(OBJECT_PERMITS) {}
    // The first pass's work; the index and the objects it lists are read from `index` later.
    Result<void> begin(const SortedJson& document);

    StageContext run;
    std::optional<Error> failure;  // what the stage reports instead of downloading
    bool started = false;          // false: a cancel came before the lanes started
    SortedJson index;
    std::string index_id;
    std::optional<download::MirrorJob> logging;  // the game's logging configuration, when the document has one
    const SortedJson* objects = nullptr;
    std::size_t total = 0;
    std::shared_ptr<FirstPass> pass = std::make_shared<FirstPass>();
    // What this run has checked already: present with the right hash, or fetched and checked while
    // it streamed in. The verification pass does not read these files a second time.
    std::set<std::string> verified;
    std::vector<AssetObject> jobs;
    // Last: destroyed first, it joins the lanes while what they use is still there.
    download::ParallelPass tasks;
};

namespace {

// Fetches, parses and stores the index; `index` takes the parsed form.
Result<IndexFetch> store_index(const StageContext& run, const SortedJson& document, SortedJson& index) {
    ORVEL_TRY(fetched, fetch_index(run, document));
    auto parsed = parse_sorted_json(fetched.body);
    if (!parsed) return fail(fmt::format("解析资源索引失败: {}", parsed.error().message));
    index = std::move(*parsed);
    const fs::path indexes = run.game_dir / "assets" / "indexes";
    std::error_code ec;
    fs::create_directories(indexes, ec);
    if (ec) return fail(ec.message());
    ORVEL_CHECK(files::write_replacing(indexes / (fetched.id + ".json"), fetched.body));
    return fetched;
}

}  // namespace

Result<void> AssetPass::State::begin(const SortedJson& document) {
    ORVEL_TRY(fetched, store_index(run, document, index));
    index_id = fetched.id;
    logging = logging_job(run, document);
    objects = object_member(index, "objects");
    if (objects == nullptr) return fail("无效的资源索引格式");

    total = objects->size();
    // One task per hash: names that share an object must not fetch the same file at the same time.
    const fs::path objects_root = run.game_dir / "assets" / "objects";
    std::vector<AssetObject> unique;
    std::set<std::string> scheduled;
    for (const auto& [name, entry] : objects->items()) {
        const std::string* hash = hash_of(entry);
        if (!hash) return fail("缺少 hash");
        if (!scheduled.insert(*hash).second) {
            ++pass->completed;
            continue;
        }
        unique.push_back(object_at(run, objects_root, *hash));
    }
    std::vector<char> present(unique.size(), 0);
    download::parallel_for(unique.size(), download::hash_lanes(), [&](std::size_t i) { present[i] = digest::file_has_sha1(unique[i].path, unique[i].hash); });
    for (std::size_t i = 0; i < unique.size(); ++i) {
        if (present[i]) {
            verified.insert(unique[i].hash);
            ++pass->completed;
        } else {
            jobs.push_back(std::move(unique[i]));
        }
    }

    auto object_task = [this](std::size_t i) -> std::function<void()> {
        return [&run = run, pass = pass, object = jobs[i]] {
            if (!is_cancelled(run)) {
                auto fetched = download::download_with_mirrors(run.downloads, mirror_job(object));
                if (!fetched) {
                    run.downloads.log.say(fmt::format("资源下载失败: {} - {}\n", object.url, fetched.error().message));
                    ++pass->failed;
                } else {
                    std::lock_guard lock(pass->fetched_mutex);
                    pass->fetched.push_back(object.hash);
                }
            }
            ++pass->completed;
        };
    };
    started = tasks.start_lanes(jobs.size(), object_task, run.downloads.cancel, run.downloads.timings.pass_poll,
                                run.downloads.halt);
    return {};
}

AssetPass::AssetPass(const StageContext& run, const SortedJson& document) : state_(std::make_unique<State>(run)) {
    if (auto begun = state_->begin(document); !begun) state_->failure = begun.error();
}

AssetPass::~AssetPass() = default;

Result<void> AssetPass::finish() {
    State& s = *state_;
    const StageContext& run = s.run;
    Emitter& events = run.downloads.events;
    emit_progress(events, stages::ASSETS);
    if (s.failure) return tl::unexpected(*s.failure);
    auto pass = s.pass;
    ORVEL_CHECK(end_counted_pass(run, s.tasks, s.started, {pass, &pass->completed}, s.total,
                                 {stages::ASSET_COUNT, nullptr, "下载已取消，终止等待资源下载\n"}));

    if (pass->failed > 0) run.downloads.log.say(fmt::format("\n检测到 {} 个资源下载失败，开始补全校验\n", pass->failed.load()));
    emit_progress(events, stages::ASSET_CHECK);
    {
        std::lock_guard lock(pass->fetched_mutex);
        s.verified.insert(pass->fetched.begin(), pass->fetched.end());
    }
    std::size_t missing = retry_failed_assets(run, *s.objects, s.verified);
    if (missing > 0)
        return fail(fmt::format("{} 个游戏资源在补全后仍无法下载，已停止安装以避免资源缺失，请检查网络后重试", missing));
    ORVEL_CHECK(place_named_copies(run, s.index, s.index_id));
    // The game's own mitigation of the log4j lookups (1.7 to 1.18): without its file the launch
    // could not name it, so the installation stops as for any other missing file.
    if (s.logging) ORVEL_CHECK(download::download_with_mirrors(run.downloads, *s.logging));
    emit_progress(events, stages::ASSETS_DONE);
    return {};
}

Result<void> store_asset_index(const StageContext& run, const SortedJson& document) {
    SortedJson index;
    auto stored = store_index(run, document, index);
    if (!stored) return tl::unexpected(stored.error());
    return {};
}

std::optional<download::MirrorJob> logging_job(const StageContext& run, const SortedJson& document) {
    const SortedJson* logging = object_member(document, "logging");
    const SortedJson* client = logging ? object_member(*logging, "client") : nullptr;
    const SortedJson* file = client ? object_member(*client, "file") : nullptr;
    if (file == nullptr) return std::nullopt;
    const std::string* id = text_member(*file, "id");
    const std::string* url = text_member(*file, "url");
    if (id == nullptr || url == nullptr || !files::is_plain_name(*id)) return std::nullopt;
    download::MirrorJob job;
    job.url = *url;
    job.destination = run.game_dir / "assets" / "log_configs" / *id;
    if (const std::string* sha1 = text_member(*file, "sha1"); sha1 && digest::is_sha1_text(ascii_lower(*sha1))) job.sha1 = ascii_lower(*sha1);
    return job;
}

Result<void> install_assets(const StageContext& run, const SortedJson& document) {
    AssetPass pass(run, document);
    return pass.finish();
}

}  // namespace orvel::install
