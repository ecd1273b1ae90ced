#pragma once
// Lines of tokens into a statement tree. Blocks are marked by indentation alone: the lines after a
// header that are indented deeper than it form its body.
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "platform/result.h"
#include "tezli/ast.h"
#include "tezli/tokens.h"

namespace orvel::tezli {

class Parser {
public:
    explicit Parser(std::vector<LineToks> lines) : lines_(std::move(lines)) {}

    bool at_end() const { return pos_ >= lines_.size(); }
    std::size_t current_indent() const { return lines_[pos_].indent; }

    // The statement that begins at the current line, including its block; moves past it.
    Result<Stmt> stmt(std::size_t indent);

private:
    using Toks = std::span<const Tok>;

    Result<StmtList> block(std::size_t indent, std::size_t header_line);
    Result<Stmt> if_stmt(std::size_t indent, Toks toks, std::size_t line);
    Result<Stmt> for_stmt(std::size_t indent, Toks toks, std::size_t line);
    Result<Stmt> listen_stmt(std::size_t indent, Toks toks, std::size_t line);
    Result<Stmt> single_line_stmt(Toks toks, std::size_t line);
    Result<Stmt> plain_stmt(Toks toks, std::size_t line);

    std::vector<LineToks> lines_;
    std::size_t pos_ = 0;    // the next line to read; only moves forward
    std::size_t depth_ = 0;  // blocks open around the current line
};

// Every top-level statement of the lines, or the first error.
Result<StmtList> parse(std::vector<LineToks> lines);

// The pieces of a statement, exposed for the tests of single forms.
Result<ControlKind> control_kind(std::span<const Tok> toks, std::size_t line);
Result<Cond> cond_from_toks(std::span<const Tok> toks, std::size_t line);
Result<Expr> expr_from_toks(std::span<const Tok> toks, std::size_t line);

}  // namespace orvel::tezli
