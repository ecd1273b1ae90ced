#include "content/pack_kind.h"

namespace orvel::content {

const PackFamily& pack_family(PackKind kind) {
    static constexpr PackFamily RESOURCE{"project_type:resourcepack", "resourcepacks", "查询资源包版本失败: {}",
                                         "查询资源包版本失败: HTTP {}", "解析资源包版本失败: {}", "无效的资源包版本响应",
                                         "该资源包没有适配 {} 的版本", "该资源包版本没有可下载的文件"};
    static constexpr PackFamily SHADER{"project_type:shader", "shaderpacks", "查询光影包版本失败: {}",
                                       "查询光影包版本失败: HTTP {}", "解析光影包版本失败: {}", "无效的光影包版本响应",
                                       "该光影包没有适配 {} 的版本", "该光影包版本没有可下载的文件"};
    return kind == PackKind::shader ? SHADER : RESOURCE;
}

}  // namespace orvel::content
