#pragma once
// Where an installation stands, as the page's progress bar shows it: every `download-progress` text
// of an installation and its place on the overall percentage, in the order the stages run. A text
// with {} takes the names or counts it shows.
#include <cstddef>
#include <string_view>

#include <fmt/format.h>

#include "platform/events.h"

namespace orvel::install {

// A stage at one point of the bar.
struct Stage {
    std::string_view text;
    int progress;
};

// A stage that counts its way across a stretch of the bar: "... ({done}/{total})" at
// from + done * (to - from) / total, never past `to`.
struct CountedStage {
    std::string_view text;
    int from, to;
    int progress_at(std::size_t done, std::size_t total) const;
};

namespace stages {

inline constexpr Stage VERSION_INFO{"获取版本信息", 0};
inline constexpr Stage GAME_FOLDER{"获取游戏目录", 0};
inline constexpr Stage VERSION_FOLDER{"创建版本目录", 0};
inline constexpr Stage MANIFEST{"获取版本清单", 1};
inline constexpr Stage MANIFEST_FROM_MIRROR{"获取版本清单 (源 {}/{})", 1};  // mirror number, mirror count
inline constexpr Stage MANIFEST_FROM_OFFICIAL{"获取版本清单 (官方源)", 1};
inline constexpr Stage VERSION_DOCUMENT{"获取版本详情", 3};

// The client file's own bytes move the bar from its start to CLIENT_BYTES_END.
inline constexpr Stage CLIENT{"下载客户端", 10};
inline constexpr int CLIENT_BYTES_END = 19;

inline constexpr Stage LIBRARIES{"下载依赖库", 20};
inline constexpr CountedStage LIBRARY_COUNT{"下载库 ({}/{})", 20, 50};
inline constexpr Stage LIBRARIES_DONE{"依赖库下载完成", 50};

inline constexpr Stage ASSETS{"下载资源文件", 50};
inline constexpr CountedStage ASSET_COUNT{"下载资源 ({}/{})", 50, 90};
inline constexpr Stage ASSET_CHECK{"校验并补全游戏资源", 90};
inline constexpr CountedStage ASSET_CHECK_COUNT{"校验并补全游戏资源 ({}/{})", 90, 93};
inline constexpr Stage ASSETS_DONE{"资源校验完成", 93};

inline constexpr Stage NATIVES{"下载本地库 (natives)", 94};

inline constexpr Stage LOADER{"安装 {} Loader", 95};  // the request's loader value
inline constexpr Stage FABRIC_PROFILE{"获取 Fabric 元数据", 96};
inline constexpr Stage FABRIC_LIBRARIES{"下载 Fabric 依赖库", 96};
inline constexpr Stage FABRIC_LIBRARY_COUNT{"下载 Fabric 依赖库 ({}/{})", 96};
inline constexpr Stage FABRIC_DOCUMENT{"生成 Fabric 版本 JSON", 97};
inline constexpr Stage FABRIC_API{"下载 Fabric API", 98};
inline constexpr Stage FABRIC_API_LOOKUP{"从 Modrinth 获取 Fabric API", 98};
inline constexpr Stage FABRIC_API_FILE{"下载 Fabric API {}", 98};  // its version number
inline constexpr Stage QUILT_PROFILE{"获取 Quilt 元数据", 96};
inline constexpr Stage QUILT_LIBRARIES{"下载 Quilt 依赖库", 96};
inline constexpr Stage QUILT_LIBRARY_COUNT{"下载 Quilt 依赖库 ({}/{})", 96};
inline constexpr Stage QUILT_DOCUMENT{"生成 Quilt 版本 JSON", 97};
inline constexpr Stage FORGE_INSTALLER{"下载 Forge {}", 96};       // the loader version
inline constexpr Stage NEOFORGE_INSTALLER{"下载 NeoForge {}", 96};
// The installer's own libraries fetched ahead of its run: loader name, done, total.
inline constexpr Stage INSTALLER_LIBRARY_COUNT{"下载 {} 依赖库 ({}/{})", 96};
inline constexpr Stage INSTALLER_RUN{"运行 {} 安装器", 97};
// Every tick while the installer runs: loader name, seconds so far.
inline constexpr Stage INSTALLER_RUNNING{"正在运行 {} 安装器（已用 {} 秒，下载依赖库中，请耐心等待）", 97};

inline constexpr Stage DONE{"下载完成", 100};

}  // namespace stages

// One `download-progress` event: {stage, progress}.
void emit_progress(Emitter& events, std::string_view text, int progress);

inline void emit_progress(Emitter& events, const Stage& stage) { emit_progress(events, stage.text, stage.progress); }

template <class... Args>
void emit_progress(Emitter& events, const Stage& stage, const Args&... args) {
    emit_progress(events, fmt::format(fmt::runtime(stage.text), args...), stage.progress);
}

inline void emit_progress(Emitter& events, const CountedStage& stage, std::size_t done, std::size_t total) {
    emit_progress(events, fmt::format(fmt::runtime(stage.text), done, total), stage.progress_at(done, total));
}

}  // namespace orvel::install
