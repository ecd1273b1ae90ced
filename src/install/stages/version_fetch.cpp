#include "install/stages/version_fetch.h"

#include <cstdio>

#include <fmt/format.h>

#include "download/download_log.h"
#include "download/guarded_fetch.h"
#include "download/mirror_rewrite.h"
#include "platform/digest.h"
#include "platform/fs.h"
#include "platform/http_status.h"
#include "version/paths.h"

namespace orvel::install {

namespace {

constexpr const char* MANIFEST_PATH = "/mc/game/version_manifest_v2.json";

download::BodyFetch fetch_metadata(const StageContext& run, const std::string& url) {
    const auto& t = run.downloads.timings;
    return download::fetch_body(run.downloads.client, url, {t.metadata_head, 0ms, t.metadata_body}, t.metadata_total);
}

}  // namespace

Result<ManifestEntry> find_version(const StageContext& run) {
    using K = download::BodyFetch::Kind;
    const auto& mirrors = run.downloads.mirror_bases;
    std::optional<SortedJson> manifest;
    std::string note;
    for (std::size_t i = 0; i < mirrors.size() && !manifest; ++i) {
        if (is_cancelled(run)) return fail(download::CANCELLED_MESSAGE);
        const std::string& base = mirrors[i];
        std::string address = base + MANIFEST_PATH;
        run.downloads.log.note(fmt::format("尝试镜像源 ({}): {}", i + 1, address));
        emit_progress(run.downloads.events, stages::MANIFEST_FROM_MIRROR, i + 1, mirrors.size());
        auto fetched = fetch_metadata(run, address);
        if (fetched.kind == K::request_error) {
            note = fmt::format("镜像源 {} 请求失败: {}", base, fetched.error);
        } else if (fetched.kind == K::head_timeout) {
            note = fmt::format("镜像源 {} 请求超时", base);
        } else if (fetched.kind == K::status) {
            note = fmt::format("镜像源 {} 返回状态码: {}", base, http::status_text(fetched.status));
        } else {
            run.downloads.log.note(fmt::format("镜像源 {} 请求成功", base));
            if (fetched.kind == K::body_timeout) {
                note = fmt::format("镜像源 {} 清单解析超时", base);
            } else {
                auto parsed = fetched.kind == K::ok ? parse_sorted_json(fetched.body)
                                                    : Result<SortedJson>(fail(fetched.error));
                if (parsed) {
                    run.downloads.log.note("解析版本清单成功");
                    manifest = std::move(*parsed);
                    continue;
                }
                note = fmt::format("镜像源 {} 清单解析失败: {}", base, parsed.error().message);
            }
        }
        run.downloads.log.say_line(note);
    }
    if (!manifest) {
        std::string address = run.downloads.endpoints.manifest_origin + MANIFEST_PATH;
        run.downloads.log.say_line(fmt::format("尝试原始 URL: {}", address));
        emit_progress(run.downloads.events, stages::MANIFEST_FROM_OFFICIAL);
        auto fetched = fetch_metadata(run, address);
        if (fetched.kind == K::request_error) {
            run.downloads.log.say_line(fmt::format("原始 URL 请求失败: {}", fetched.error));
        } else if (fetched.kind == K::head_timeout) {
            run.downloads.log.say_line("原始 URL 请求超时");
        } else if (fetched.kind == K::status) {
            run.downloads.log.say_line(fmt::format("原始 URL 返回状态码: {}", http::status_text(fetched.status)));
        } else if (fetched.kind == K::body_timeout) {
            run.downloads.log.say_line("原始 URL 清单解析超时");
        } else {
            auto parsed = fetched.kind == K::ok ? parse_sorted_json(fetched.body) : Result<SortedJson>(fail(fetched.error));
            if (parsed) {
                run.downloads.log.say_line("原始 URL 解析版本清单成功");
                manifest = std::move(*parsed);
            } else {
                run.downloads.log.say_line(fmt::format("原始 URL 清单解析失败: {}", parsed.error().message));
            }
        }
    }
    run.downloads.log.say_line("版本清单获取完成");
    if (!manifest) return fail(fmt::format("所有镜像源均无法获取版本清单：{}", note));

    const auto* versions = array_member(*manifest, "versions");
    if (versions == nullptr) return fail("无效的版本清单");
    for (const auto& entry : *versions) {
        const std::string* id = text_member(entry, "id");
        if (id == nullptr || *id != run.version) continue;
        const std::string* url = text_member(entry, "url");
        if (url == nullptr) return fail("版本 URL 缺失");
        return ManifestEntry{*url, optional_text(entry, "sha1", EmptyText::as_none)};
    }
    return fail(fmt::format("未找到版本: {}", run.version));
}

Result<SortedJson> fetch_version_document(const StageContext& run, const ManifestEntry& entry) {
    using K = download::BodyFetch::Kind;
    emit_progress(run.downloads.events, stages::VERSION_DOCUMENT);
    const auto& e = run.downloads.endpoints;
    const auto& mirrors = run.downloads.mirror_bases;
    std::string note;

    // The manifest lists each document's SHA-1: a source that serves other bytes is passed over.
    auto check = [&](const std::string& body) -> std::optional<std::string> {
        if (!entry.sha1) return std::nullopt;
        std::string actual = digest::sha1_hex(body);
        if (actual == *entry.sha1) return std::nullopt;
        return actual;
    };

    for (std::size_t i = 0; i < mirrors.size(); ++i) {
        const std::string& base = mirrors[i];
        std::string address = download::rewrite_metadata_for_mirror(entry.url, base, e);
        run.downloads.log.note(fmt::format("获取版本详情，尝试镜像源 ({}): {}", i + 1, address));
        auto fetched = fetch_metadata(run, address);
        if (fetched.kind == K::request_error) {
            note = fmt::format("镜像 {} 版本详情请求失败: {}", base, fetched.error);
        } else if (fetched.kind == K::head_timeout) {
            note = fmt::format("镜像 {} 版本详情请求超时", base);
        } else if (fetched.kind == K::status) {
            note = fmt::format("镜像 {} 版本详情返回状态码: {}", base, http::status_text(fetched.status));
        } else if (fetched.kind == K::body_timeout) {
            note = fmt::format("镜像 {} 版本详情解析超时", base);
        } else if (fetched.kind == K::body_error) {
            note = fmt::format("镜像 {} 版本详情解析失败: {}", base, fetched.error);
        } else if (auto wrong = check(fetched.body)) {
            note = fmt::format("镜像 {} 版本详情校验失败: 期望 {} 实际 {}", base, *entry.sha1, *wrong);
        } else {
            auto parsed = parse_sorted_json(fetched.body);
            if (!parsed) {
                note = fmt::format("镜像 {} 版本详情解析失败: {}", base, parsed.error().message);
                continue;
            }
            run.downloads.log.note(fmt::format("版本详情获取成功，来源镜像: {}", base));
            return std::move(*parsed);
        }
    }

    run.downloads.log.note("镜像获取版本详情均失败，尝试官方原始 URL");
    auto fetched = fetch_metadata(run, entry.url);
    if (fetched.kind == K::request_error) {
        note = fmt::format("官方源版本详情请求失败: {} ({})", fetched.error, entry.url);
    } else if (fetched.kind == K::head_timeout) {
        note = fmt::format("官方源版本详情请求超时 ({})", entry.url);
    } else if (fetched.kind == K::status) {
        note = fmt::format("官方源版本详情返回状态码 {} ({})", http::status_text(fetched.status), entry.url);
    } else if (fetched.kind != K::ok) {
        note = fmt::format("官方源版本详情解析失败/超时 ({})", entry.url);
    } else if (auto wrong = check(fetched.body)) {
        note = fmt::format("官方源版本详情校验失败: 期望 {} 实际 {} ({})", *entry.sha1, *wrong, entry.url);
    } else {
        auto parsed = parse_sorted_json(fetched.body);
        if (parsed) {
            run.downloads.log.note("官方原始 URL 获取版本详情成功");
            return std::move(*parsed);
        }
        note = fmt::format("官方源版本详情解析失败/超时 ({})", entry.url);
    }
    return fail(fmt::format("所有镜像源均无法获取版本详情：{}", note));
}

Result<void> write_version_document(const StageContext& run, const SortedJson& document) {
    SortedJson copy = document;
    if (run.loader == Loader::fabric || run.loader == Loader::quilt) {
        // Fabric and Quilt layer their own document on this one: it takes the folder's name,
        // and the client entry goes, since the client file is already in place under that name.
        if (!copy.is_object()) return fail("版本配置不是 JSON 对象");
        copy["id"] = run.version_name;
        auto downloads = copy.find("downloads");
        if (downloads != copy.end() && downloads->is_object()) downloads->erase("client");
    }
    return files::write_replacing(version::document_path(run.game_dir, run.version_name), dump_pretty(copy));
}

Result<download::MirrorJob> client_job(const StageContext& run, const SortedJson& document, const std::filesystem::path& destination) {
    const SortedJson* downloads = object_member(document, "downloads");
    const SortedJson* client = downloads != nullptr ? object_member(*downloads, "client") : nullptr;
    const std::string* client_url = client != nullptr ? text_member(*client, "url") : nullptr;
    if (client_url == nullptr) return fail("客户端下载 URL 缺失");
    std::string url = *client_url;
    std::string sha1 = text_or_empty(*client, "sha1");

    const auto& e = run.downloads.endpoints;
    if (digest::is_sha1_text(sha1)) {
        std::string official = fmt::format("{}/v1/objects/{}/client.jar", e.data_origin, sha1);
        if (url.find(e.download_domain) == std::string::npos) {
            run.downloads.log.note(fmt::format("客户端 jar 镜像 URL: {} → 改用官方 URL: {}", url, official));
            url = official;
        }
    }
    download::MirrorJob job;
    job.url = url;
    job.destination = destination;
    if (!sha1.empty()) job.sha1 = sha1;
    return job;
}

Result<void> download_client(const StageContext& run, const SortedJson& document) {
    emit_progress(run.downloads.events, stages::CLIENT);
    ORVEL_TRY(job, client_job(run, document, run.version_dir / (run.version_name + ".jar")));
    job.progress = download::ProgressSpan{std::string(stages::CLIENT.text), double(stages::CLIENT.progress),
                                          double(stages::CLIENT_BYTES_END)};
    return download::download_with_mirrors(run.downloads, job);
}

}  // namespace orvel::install
