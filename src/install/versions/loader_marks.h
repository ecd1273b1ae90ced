#pragma once
// Which loader a version document shows. The test is a substring test over the document's compact
// JSON text; it is answered here without writing that text, from the document's strings alone.
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.h"

namespace orvel::install {

// The loader texts in the order they are tested: the first whose mark the document carries decides.
enum LoaderMark : unsigned { QUILT = 1, FABRIC = 2, NEOFORGE = 4, FORGE = 8 };

// The marks that one string (a key or a value) puts into the document's compact text.
unsigned loader_marks(std::string_view text);

// "quilt", "fabric", "neoforge", "forge" or "vanilla" for the marks found.
std::string loader_of_marks(unsigned marks);

// What listing an installed version needs of its document, read in one pass without building it.
struct VersionDocumentScan {
    std::string loader;
    std::optional<std::string> parent;  // a text `inheritsFrom` of the document's own object
};

// None when the text is not one JSON document (the same texts parse_json refuses).
std::optional<VersionDocumentScan> scan_version_document(std::string_view text);

}  // namespace orvel::install
