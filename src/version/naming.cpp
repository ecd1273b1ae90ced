#include "version/naming.h"

#include "platform/fs.h"
#include "platform/json.h"
#include "version/paths.h"

namespace orvel::version {

Result<void> name_document(const std::filesystem::path& game_dir, const std::string& name) {
    const std::filesystem::path document = document_path(game_dir, name);
    ORVEL_TRY(text, files::read_text(document));
    ORVEL_TRY(doc, parse_json(text));
    if (!doc.is_object()) return fail("版本配置不是 JSON 对象");
    if (const std::string* id = text_member(doc, "id"); id != nullptr && *id == name) return {};
    doc["id"] = name;
    return files::write_atomic(document, dump_pretty(doc));
}

}  // namespace orvel::version
