#pragma once
// The statement tree a script parses into. Everything is a single value or a block: there are no
// operators beyond the two comparisons of a condition, and no user-defined functions.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvel::tezli {

struct Expr {
    enum class Kind { Str, Num, Name, Selected };
    Kind kind = Kind::Str;
    std::string text;   // Str: the literal; Name: the name; Selected: the control's name
    double number = 0;  // Num
};

struct Cond {
    enum class Kind { Eq, Ne, IsSelect, NotSelect };
    Kind kind = Kind::Eq;
    Expr left, right;     // Eq, Ne
    std::string control;  // IsSelect, NotSelect
};

// What a `for` runs over.
struct IterExpr {
    enum class Kind { Name, List, Range, RangeStep };
    Kind kind = Kind::List;
    std::string name;                // Name
    std::vector<std::string> items;  // List
    std::int64_t start = 0, end = 0, step = 1;
};

struct ListenerTarget {
    enum class Kind { ControlEvent, GlobalEvent };
    Kind kind = Kind::ControlEvent;
    std::string name;  // the control's name, or the global event's name

    bool operator==(const ListenerTarget&) const = default;
};

// A declared control with its arguments.
struct ControlKind {
    enum class Kind { Button, Text, Input, List, Toggle, Image, Line };
    Kind kind = Kind::Text;
    std::string text;                   // Button, Text, Input, Toggle, Image
    std::vector<std::string> items;     // List
    std::optional<std::int64_t> length; // Line
    bool portrait = false;              // Line
};

struct Action {
    enum class Kind { Copy, Move, Delete, Open, Popup, Toast, Sleep, LaunchGame, Mkdir, Exists, ListFiles };
    Kind kind = Kind::Toast;
    std::string first;   // from (Copy, Move), path, target or text, exactly as the script wrote it
    std::string second;  // to (Copy, Move)
    double seconds = 0;  // Sleep
};

struct Stmt;
using StmtList = std::vector<Stmt>;

namespace stmt {
struct If {
    Cond cond;
    StmtList then_body, else_body;
};
struct MetaLine {
    std::string key, value;
};
struct Control {
    std::string name;
    ControlKind kind;
};
struct Layout {
    std::string name, layout;
};
struct Assign {
    std::string name;
    Expr expr;
};
struct Listen {
    ListenerTarget target;
    std::string event;  // empty for a global listener
    StmtList body;
};
struct While {
    StmtList body;
};
struct For {
    std::string var;
    IterExpr iter;
    StmtList body;
};
struct Break {};
struct Page {
    std::string name;
    StmtList body;
};
}  // namespace stmt

struct Stmt {
    std::variant<stmt::If, stmt::MetaLine, stmt::Control, stmt::Layout, stmt::Assign, stmt::Listen, stmt::While,
                 stmt::For, stmt::Break, Action, stmt::Page>
        node;

    template <class T>
    const T* as() const { return std::get_if<T>(&node); }
};

}  // namespace orvel::tezli
