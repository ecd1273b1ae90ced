#include "install/versions/loader_marks.h"

#include <utility>
#include <vector>

namespace orvel::install {

namespace {

struct Mark {
    std::string_view needle;
    LoaderMark mark;
    const char* loader;
};

constexpr Mark MARKS[] = {
    {"org.quiltmc:quilt-loader", QUILT, "quilt"},
    {"net.fabricmc:fabric-loader", FABRIC, "fabric"},
    {"net.neoforged", NEOFORGE, "neoforge"},
    {"minecraftforge", FORGE, "forge"},
};

// In the compact text a string stands between quotes with `"`, `\` and control characters escaped.
// None of the needles holds such a character, so a needle is found in the text exactly when it is
// in one string as it is, or, for a needle that begins with "n", right after a line break, which
// the text writes as a backslash and "n".
bool in_escaped(std::string_view text, std::string_view needle) {
    if (text.find(needle) != std::string_view::npos) return true;
    if (needle.front() != 'n') return false;
    const std::string_view rest = needle.substr(1);
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
        if (text.substr(at + 1, rest.size()) == rest) return true;
    return false;
}

// Builds no document: each finished value hands its marks to its parent. A key given twice keeps
// only its last value, as the parsed document would, so the marks of the earlier value are dropped.
class ScanHandler {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = std::string;
    using binary_t = Json::binary_t;

    bool null() { return value(0); }
    bool boolean(bool) { return value(0); }
    bool number_integer(number_integer_t) { return value(0); }
    bool number_unsigned(number_unsigned_t) { return value(0); }
    bool number_float(number_float_t, const string_t&) { return value(0); }
    bool binary(binary_t&) { return value(0); }
    bool string(string_t& text) {
        if (finishes_parent()) {
            parent_ = text;
            has_parent_ = true;
        }
        return value(loader_marks(text));
    }
    bool start_object(std::size_t) {
        open_.push_back({true, {}, 0});
        return true;
    }
    bool key(string_t& key) {
        Frame& frame = open_.back();
        if (open_.size() == 1) pending_parent_ = key == "inheritsFrom";
        const unsigned key_marks = loader_marks(key);
        for (std::size_t i = 0; i < frame.members.size(); ++i) {
            if (frame.members[i].first == key) {
                frame.current = i;
                frame.members[i].second = key_marks;
                return true;
            }
        }
        frame.current = frame.members.size();
        frame.members.emplace_back(std::move(key), key_marks);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) {
        open_.push_back({false, {}, 0});
        return true;
    }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    unsigned marks() const { return root_; }
    std::optional<std::string> parent() const { return has_parent_ ? std::optional<std::string>(parent_) : std::nullopt; }

private:
    struct Frame {
        bool object;
        std::vector<std::pair<std::string, unsigned>> members;  // objects: key, marks of key and value
        std::size_t current;                                    // objects: the member being read
        unsigned array_marks = 0;
    };

    // True when the value now finished is that of the document's own `inheritsFrom`. Only a text
    // names a parent, and a later `inheritsFrom` replaces an earlier one, so any other value clears it.
    bool finishes_parent() {
        if (!pending_parent_ || open_.size() != 1) return false;
        pending_parent_ = false;
        has_parent_ = false;
        return true;
    }

    bool value(unsigned marks) {
        finishes_parent();
        if (open_.empty()) {
            root_ = marks;
            return true;
        }
        Frame& frame = open_.back();
        if (frame.object)
            frame.members[frame.current].second |= marks;
        else
            frame.array_marks |= marks;
        return true;
    }

    bool close() {
        Frame frame = std::move(open_.back());
        open_.pop_back();
        unsigned marks = frame.array_marks;
        for (const auto& member : frame.members) marks |= member.second;
        return value(marks);
    }

    std::vector<Frame> open_;
    unsigned root_ = 0;
    bool pending_parent_ = false;
    std::string parent_;
    bool has_parent_ = false;
};

}  // namespace

unsigned loader_marks(std::string_view text) {
    unsigned marks = 0;
    for (const Mark& m : MARKS)
        if (in_escaped(text, m.needle)) marks |= m.mark;
    return marks;
}

std::string loader_of_marks(unsigned marks) {
    for (const Mark& m : MARKS)
        if (marks & m.mark) return m.loader;
    return "vanilla";
}

std::optional<VersionDocumentScan> scan_version_document(std::string_view text) {
    ScanHandler handler;
    bool parsed = false;
    try {
        parsed = Json::sax_parse(text.begin(), text.end(), &handler);
    } catch (const std::exception&) {
        parsed = false;
    }
    if (!parsed) return std::nullopt;
    return VersionDocumentScan{loader_of_marks(handler.marks()), handler.parent()};
}

}  // namespace orvel::install
