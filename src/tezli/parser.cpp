/*
 * Builds the statement tree by recursive descent over lines of tokens, with indentation alone
 * deciding what belongs to a block. Parser::stmt judges the line at pos_ by its first and last
 * token, then hands it to a block method, to the one-line form or to plain_stmt. Block methods
 * step past their header and let block collect the deeper lines, which calls stmt again. A
 * statement that succeeds must have moved pos_ forward, or the loops in block and parse would not
 * end. The first error ends the whole parse, so no partial tree is returned.
 */
#include "tezli/parser.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "platform/text.h"
#include "tezli/limits.h"
#include "tezli/text.h"

namespace orvel::tezli {

namespace {

using Toks = std::span<const Tok>;

// Returns the bare error instead of a Result, so that functions with different result types can
// all return it directly.
tl::unexpected<Error> err(std::size_t line, std::string_view message) { return fail(line_error(line, message)); }

bool is_path_token(const Tok& tok) { return tok.kind == TokKind::Ident || tok.kind == TokKind::Str; }

// Tokens strictly between index `from` and index `to`.
Toks between(Toks toks, std::size_t from, std::size_t to) {
    // The test comes before the subtraction because the indexes are unsigned: for a lone `if:` the
    // bounds are 0 and 1 and the answer is empty. For `listen b.click:` they are 0 and 4, which
    // leaves the three tokens `b`, `.` and `click`.
    return to > from + 1 ? toks.subspan(from + 1, to - from - 1) : Toks{};
}

// The dot decides: `b.click` is event `click` of control `b`, while a single word is a global
// event and leaves the event text empty. Tokens after the event name are ignored.
Result<std::pair<ListenerTarget, std::string>> listener_from_toks(Toks g, std::size_t line) {
    if (g.empty()) return err(line, "listen 缺少事件名");
    if (g.size() >= 2 && g[1].is(TokKind::Dot)) {
        if (!g[0].is(TokKind::Ident)) return err(line, "listen 控件名非法");
        if (g.size() < 3 || !g[2].is(TokKind::Ident)) return err(line, "listen 事件名非法");
        return std::pair{ListenerTarget{ListenerTarget::Kind::ControlEvent, g[0].text}, g[2].text};
    }
    if (!g[0].is(TokKind::Ident)) return err(line, "listen 事件名非法");
    return std::pair{ListenerTarget{ListenerTarget::Kind::GlobalEvent, g[0].text}, std::string()};
}

// Takes the tokens between `in` and the colon. A single token can only be a name or a lone opening
// parenthesis, which counts as an empty list; longer forms are told apart by `..` in second place.
Result<IterExpr> iter_from_toks(Toks u, std::size_t line) {
    IterExpr iter;
    if (u.empty()) return err(line, "for 缺少迭代对象");
    if (u.size() == 1) {
        if (u[0].is(TokKind::Ident)) return IterExpr{IterExpr::Kind::Name, u[0].text, {}};
        if (u[0].is(TokKind::LParen)) return IterExpr{IterExpr::Kind::List, {}, {}};
        return err(line, "无法识别的 for 迭代对象");
    }
    if (u.size() >= 3 && u[1].is(TokKind::DotDot)) {
        const auto start = as_num_i64(u[0]);
        if (!start) return err(line, "区间起点不是数字");
        const auto end = as_num_i64(u[2]);
        if (!end) return err(line, "区间终点不是数字");
        iter.kind = IterExpr::Kind::Range;
        iter.start = *start;
        iter.end = *end;
        // `1..10 step 3` arrives as five tokens and gives start 1, end 10, step 3. ForItems leaves
        // the end out, so the loop sees 1, 4 and 7. Zero and negative steps are stored as written
        // and treated as 1 there.
        if (u.size() >= 5 && u[3].is_word("step")) {
            const auto step = as_num_i64(u[4]);
            if (!step) return err(line, "步长不是数字");
            iter.kind = IterExpr::Kind::RangeStep;
            iter.step = *step;
        }
        return iter;
    }
    if (!u[0].is(TokKind::LParen)) return err(line, "无法识别的 for 迭代对象");
    // Parentheses are not balanced: closing parentheses and commas are skipped wherever they stand.
    for (const auto& tok : u.subspan(1)) {
        if (tok.is(TokKind::Str)) iter.items.push_back(tok.text);
        else if (!tok.is(TokKind::RParen) && !tok.is(TokKind::Comma)) return err(line, "列表字面量只允许字符串");
    }
    return iter;
}

Action action(Action::Kind kind, std::string first, std::string second = {}) {
    return Action{kind, std::move(first), std::move(second), 0};
}

// The statements that begin with an action word (or `break`); none when the first word is none.
std::optional<Result<Stmt>> action_stmt(Toks t, std::size_t line) {
    using K = Action::Kind;
    // An empty optional sends plain_stmt on to assignments and layouts, while an error inside the
    // optional ends the parse. Since each action word returns one or the other kind of result
    // here, none can be assigned to: `open = 1` fails for lack of a target.
    const auto& word = t[0].text;
    // One token makes the whole path, so a path that the tokenizer would split has to be quoted.
    const bool has_arg = t.size() >= 2 && is_path_token(t[1]);
    const auto one_path = [&](K kind, std::string_view missing) -> Result<Stmt> {
        if (!has_arg) return err(line, missing);
        return Stmt{action(kind, t[1].text)};
    };
    if (word == "copy" || word == "move") {
        if (!has_arg) return err(line, "copy/move 缺少来源");
        // Tokens between the source and `to`, like those after the target, are skipped without an
        // error.
        const auto to = std::find_if(t.begin() + 1, t.end(), [](const Tok& tok) { return tok.is_word("to"); });
        if (to == t.end()) return err(line, "copy/move 缺少 to");
        if (to + 1 == t.end() || !is_path_token(*(to + 1))) return err(line, "copy/move 缺少目标");
        return Stmt{action(word == "copy" ? K::Copy : K::Move, t[1].text, (to + 1)->text)};
    }
    if (word == "open") return one_path(K::Open, "open 缺少目标");
    if (word == "delete") return one_path(K::Delete, "delete 缺少目标");
    if (word == "exists") return one_path(K::Exists, "exists 缺少路径");
    if (word == "listFiles") return one_path(K::ListFiles, "listFiles 缺少路径");
    if (word == "mkdir") return one_path(K::Mkdir, "mkdir 缺少路径");
    if (word == "popup" || word == "toast") {
        const K kind = word == "popup" ? K::Popup : K::Toast;
        // With a parenthesis the first string found is the text, so `popup("a", "b")` shows `a`.
        // Without one, the string must follow the word directly.
        if (t.size() >= 2 && t[1].is(TokKind::LParen)) {
            const auto str = std::find_if(t.begin(), t.end(), [](const Tok& tok) { return tok.is(TokKind::Str); });
            if (str != t.end()) return Stmt{action(kind, str->text)};
        } else if (t.size() >= 2 && t[1].is(TokKind::Str)) {
            return Stmt{action(kind, t[1].text)};
        }
        return err(line, "popup/toast 缺少文字");
    }
    if (word == "sleep") {
        // Only a literal number is accepted, so a loop variable or a control's text cannot set the
        // wait.
        if (t.size() < 2 || !t[1].is(TokKind::Num)) return err(line, "sleep 缺少秒数");
        Action sleep = action(K::Sleep, {});
        sleep.seconds = digits_to_f64(t[1].text);
        return Stmt{std::move(sleep)};
    }
    if (word == "launchGame") return Stmt{action(K::LaunchGame, {})};
    if (word == "break") return Stmt{stmt::Break{}};
    return std::nullopt;
}

// set_meta in build.cpp tests for these same words. A key added only here would parse and then be
// dropped there.
constexpr std::array<std::string_view, 5> META_KEYS{"min", "name", "icon", "version", "description"};
constexpr std::array<std::string_view, 5> LAYOUTS{"top", "left", "right", "center", "bottom"};

bool contains(const auto& words, std::string_view text) {
    return std::find(words.begin(), words.end(), text) != words.end();
}

}  // namespace

// Expects `w` to begin with the `Create...` word. Only numbers, strings and `portrait` count as
// arguments; parentheses, commas and other tokens are passed over, so the call's punctuation is
// not checked.
Result<ControlKind> control_kind(Toks w, std::size_t line) {
    using K = ControlKind::Kind;
    std::vector<const Tok*> args;
    for (const auto& tok : w.subspan(1))
        if (tok.is(TokKind::Num) || tok.is(TokKind::Str) || tok.is_word("portrait")) args.push_back(&tok);
    const auto& name = w[0].text;
    ControlKind kind;
    const std::pair<std::string_view, K> with_text[] = {
        {"CreateButton", K::Button}, {"CreateText", K::Text}, {"CreateInput", K::Input},
        {"CreateToggle", K::Toggle}, {"CreateImage", K::Image}};
    for (const auto& [word, k] : with_text) {
        if (name != word) continue;
        kind.kind = k;
        // The text is taken only from the first argument: `CreateButton(3, "ok")` is accepted with
        // an empty text.
        if (!args.empty() && args[0]->is(TokKind::Str)) kind.text = args[0]->text;
        return kind;
    }
    if (name == "CreateList") {
        kind.kind = K::List;
        for (const auto* arg : args)
            if (arg->is(TokKind::Str)) kind.items.push_back(arg->text);
        return kind;
    }
    if (name == "CreateLine") {
        kind.kind = K::Line;
        // The length is read from the first argument alone and so has to be written first, while
        // `portrait` is found in whichever place it stands. `CreateLine(80, portrait)` sets both.
        if (!args.empty()) kind.length = as_num_i64(*args[0]);
        kind.portrait = std::any_of(args.begin(), args.end(), [](const Tok* a) { return a->is_word("portrait"); });
        return kind;
    }
    return err(line, fmt::format("未知控件 {}", name));
}

// Reads one value from the front of the span and ignores what follows it. Callers may pass an
// empty span, for instance after `x =`, and get an error.
Result<Expr> expr_from_toks(Toks e, std::size_t line) {
    if (e.empty()) return err(line, "表达式为空");
    switch (e[0].kind) {
    case TokKind::Str: return Expr{Expr::Kind::Str, e[0].text, 0};
    case TokKind::Num: return Expr{Expr::Kind::Num, {}, digits_to_f64(e[0].text)};
    case TokKind::Ident:
        // The three tokens of `box.selected` ask for the selection; with another word after the
        // dot the expression is simply the name `box`.
        if (e.size() >= 3 && e[1].is(TokKind::Dot) && e[2].is_word("selected"))
            return Expr{Expr::Kind::Selected, e[0].text, 0};
        return Expr{Expr::Kind::Name, e[0].text, 0};
    default: return err(line, "表达式只支持字符串/数字/控件");
    }
}

// The selection tests come first because they contain no comparison operator and would otherwise
// fail the search below. They are recognised by exact length: `list is select` has three tokens,
// `!list is select` four.
Result<Cond> cond_from_toks(Toks c, std::size_t line) {
    if (c.empty()) return err(line, "条件缺少 == / !=");
    if (c.size() == 4 && c[0].is(TokKind::Bang) && c[2].is_word("is")) {
        if (!c[1].is(TokKind::Ident)) return err(line, "!is select 左边必须是控件");
        return Cond{Cond::Kind::NotSelect, {}, {}, c[1].text};
    }
    if (c.size() == 3 && c[1].is_word("is")) {
        if (!c[0].is(TokKind::Ident)) return err(line, "is select 左边必须是控件");
        return Cond{Cond::Kind::IsSelect, {}, {}, c[0].text};
    }
    // The first operator splits the condition. If it stands at either end, that side is an empty
    // span and expr_from_toks reports it.
    const auto op = std::find_if(c.begin(), c.end(), [](const Tok& t) { return t.is(TokKind::EqEq) || t.is(TokKind::NotEq); });
    if (op == c.end()) return err(line, "条件缺少 == / !=");
    const auto at = static_cast<std::size_t>(op - c.begin());
    ORVEL_TRY(left, expr_from_toks(c.first(at), line));
    ORVEL_TRY(right, expr_from_toks(c.subspan(at + 1), line));
    return Cond{op->is(TokKind::EqEq) ? Cond::Kind::Eq : Cond::Kind::Ne, std::move(left), std::move(right), {}};
}

// Needs pos_ on a line with at least one token, since the first and last are read at once.
// `indent` must be that line's own indentation, because block methods compare the following lines
// with it.
Result<Stmt> Parser::stmt(std::size_t indent) {
    const LineToks& current = lines_[pos_];
    const Toks toks(current.toks);
    const std::size_t line = current.line;
    const Tok& first = toks.front();
    const Tok& last = toks.back();
    // A final colon alone does not make a header: `name:` matches no keyword below and reaches
    // plain_stmt, where it becomes metadata with an empty value.
    if (last.is(TokKind::Colon) && first.is(TokKind::Ident)) {
        if (first.text == "if") return if_stmt(indent, toks, line);
        if (first.text == "for") return for_stmt(indent, toks, line);
        if (first.text == "listen") return listen_stmt(indent, toks, line);
        if (first.text == "page") {
            if (toks.size() < 2 || !toks[1].is(TokKind::Ident)) return err(line, "page 缺少页面名称");
            std::string name = toks[1].text;
            ++pos_;
            ORVEL_TRY(body, block(indent, line));
            return Stmt{stmt::Page{std::move(name), std::move(body)}};
        }
        if (first.text == "while") {
            // A `while` has no condition: whatever stands before the colon is dropped.
            ++pos_;
            ORVEL_TRY(body, block(indent, line));
            return Stmt{stmt::While{std::move(body)}};
        }
    }
    if (last.is(TokKind::RParen) && (first.is_word("listen") || first.is_word("if"))) return single_line_stmt(toks, line);
    // plain_stmt never moves pos_, because single_line_stmt calls it several times for one line;
    // the step is therefore taken here.
    ++pos_;
    return plain_stmt(toks, line);
}

// Takes lines for as long as they are indented deeper than the header. They need not line up:
// under a header at 0, plain lines at 4 and then 2 share one block. With no deeper line the body
// is empty, which is allowed.
Result<StmtList> Parser::block(std::size_t indent, std::size_t header_line) {
    if (depth_ >= MAX_BLOCK_DEPTH) return err(header_line, fmt::format("代码块嵌套超过 {} 层", MAX_BLOCK_DEPTH));
    ++depth_;
    StmtList body;
    while (!at_end() && current_indent() > indent) {
        ORVEL_TRY(s, stmt(current_indent()));
        body.push_back(std::move(s));
    }
    // Not reached when a statement fails. The count stays raised then, but parse stops at that
    // error and does not use the parser again.
    --depth_;
    return body;
}

Result<Stmt> Parser::if_stmt(std::size_t indent, Toks toks, std::size_t line) {
    ORVEL_TRY(cond, cond_from_toks(between(toks, 0, toks.size() - 1), line));
    ++pos_;
    ORVEL_TRY(then_body, block(indent, line));
    StmtList else_body;
    // The rest of an `else` line is ignored, so `else:`, `else` and `else if ...:` all open the block.
    if (!at_end() && current_indent() == indent && lines_[pos_].toks.front().is_word("else")) {
        // Read before pos_ moves, so that a nesting error names the `else` line and not the `if`.
        const std::size_t else_line = lines_[pos_].line;
        ++pos_;
        ORVEL_TRY(body, block(indent, else_line));
        else_body = std::move(body);
    }
    return Stmt{stmt::If{std::move(cond), std::move(then_body), std::move(else_body)}};
}

Result<Stmt> Parser::for_stmt(std::size_t indent, Toks toks, std::size_t line) {
    const std::size_t n = toks.size();
    // The first token is a word and the last a colon, so there are at least two tokens; exactly
    // two means `for:`. Past this check toks[1] lies before the colon.
    if (n == 2) return err(line, "for 缺少变量");
    if (!toks[1].is(TokKind::Ident)) return err(line, "for 变量名非法");
    std::string var = toks[1].text;
    std::size_t in = 1;
    while (in < n - 1 && !toks[in].is_word("in")) ++in;
    // Reaching n - 1 means the search ran into the colon. For `for f in files:` n is 5 and `in`
    // stops at 2, leaving the one token `files` for iter_from_toks.
    if (in == n - 1) return err(line, "for 缺少 in");
    ORVEL_TRY(iter, iter_from_toks(between(toks, in, n - 1), line));
    ++pos_;
    ORVEL_TRY(body, block(indent, line));
    return Stmt{stmt::For{std::move(var), std::move(iter), std::move(body)}};
}

Result<Stmt> Parser::listen_stmt(std::size_t indent, Toks toks, std::size_t line) {
    ORVEL_TRY(target, listener_from_toks(between(toks, 0, toks.size() - 1), line));
    ++pos_;
    ORVEL_TRY(body, block(indent, line));
    return Stmt{stmt::Listen{std::move(target.first), std::move(target.second), std::move(body)}};
}

// Handles `if` and `listen` with their body in parentheses on the same line. The first opening
// parenthesis ends the head, so the head itself cannot contain one. The groups go to plain_stmt,
// which has no block forms, so nothing nests here and depth_ is not touched.
Result<Stmt> Parser::single_line_stmt(Toks toks, std::size_t line) {
    const auto open = std::find_if(toks.begin(), toks.end(), [](const Tok& t) { return t.is(TokKind::LParen); });
    if (open == toks.end()) return err(line, "缺少 '('");
    const auto lp = static_cast<std::size_t>(open - toks.begin());
    // Every comma separates, even inside inner parentheses, which stay in their group as tokens.
    StmtList body;
    const Toks inner = between(toks, lp, toks.size() - 1);
    std::size_t group_start = 0;
    // The extra pass at i == inner.size() closes the last group, which no comma follows. With `b =
    // "y", toast "z"` there are six tokens: the comma at 3 closes 0 to 2, and the pass at 6 closes
    // 4 to 5.
    for (std::size_t i = 0; i <= inner.size(); ++i) {
        if (i < inner.size() && !inner[i].is(TokKind::Comma)) continue;
        // Empty groups are skipped, so `()` gives an empty body and a trailing comma does no harm.
        if (i > group_start) {
            ORVEL_TRY(s, plain_stmt(inner.subspan(group_start, i - group_start), line));
            body.push_back(std::move(s));
        }
        group_start = i + 1;
    }
    ++pos_;
    const Toks head = between(toks, 0, lp);
    // The head is read after the body, so when both are wrong the error is about the body.
    if (toks[0].text == "if") {
        ORVEL_TRY(cond, cond_from_toks(head, line));
        // The else body stays empty: an `else:` on the next line is not joined to a one-line `if`
        // and is refused as a statement of its own.
        return Stmt{stmt::If{std::move(cond), std::move(body), {}}};
    }
    ORVEL_TRY(target, listener_from_toks(head, line));
    return Stmt{stmt::Listen{std::move(target.first), std::move(target.second), std::move(body)}};
}

// Tries the forms in a fixed order: metadata, action words, assignment or control declaration,
// layout. Expects at least one token and reads only the span it is given, so it serves whole lines
// and comma groups alike.
Result<Stmt> Parser::plain_stmt(Toks t, std::size_t line) {
    const std::size_t n = t.size();
    bool meta_assign = false;
    if (t[0].is(TokKind::Ident) && contains(META_KEYS, t[0].text)) {
        if (n >= 2 && t[1].is(TokKind::Colon)) {
            // The value is rebuilt from tokens joined by single spaces, so the spacing of the
            // source is lost between bare words. A quoted string is one token and keeps its inner
            // spaces.
            std::string value;
            for (std::size_t i = 2; i < n; ++i) {
                if (i > 2) value += ' ';
                if (t[i].is(TokKind::Ident) || t[i].is(TokKind::Num) || t[i].is(TokKind::Str)) value += t[i].text;
            }
            return Stmt{stmt::MetaLine{t[0].text, std::string(orvel::trim_space(value))}};
        }
        // Followed by `=`, a metadata word is an ordinary name: `name = CreateInput()` declares a
        // control called `name`.
        meta_assign = n >= 2 && t[1].is(TokKind::Assign);
    } else if (t[0].is(TokKind::Ident)) {
        if (auto s = action_stmt(t, line)) return std::move(*s);
    }
    if (meta_assign || (n >= 2 && t[1].is(TokKind::Assign))) {
        std::string name = t[0].is(TokKind::Ident) ? t[0].text : std::string();
        // The prefix alone marks a declaration. Another word starting with `Create` is therefore
        // never read as a name to copy from, but is refused by control_kind as unknown.
        if (n >= 3 && t[2].is(TokKind::Ident) && t[2].text.starts_with("Create")) {
            ORVEL_TRY(kind, control_kind(t.subspan(2), line));
            return Stmt{stmt::Control{std::move(name), std::move(kind)}};
        }
        ORVEL_TRY(expr, expr_from_toks(t.subspan(2), line));
        return Stmt{stmt::Assign{std::move(name), std::move(expr)}};
    }
    // Only the words in LAYOUTS pass; `b.middle` falls through to the error below.
    if (n >= 3 && t[1].is(TokKind::Dot) && t[2].is(TokKind::Ident) && contains(LAYOUTS, t[2].text))
        return Stmt{stmt::Layout{t[0].is(TokKind::Ident) ? t[0].text : std::string(), t[2].text}};
    return fail(line_error(line, "无法识别的语句"));
}

// Each top-level line is read with its own indentation, so an indented first line is accepted. The
// tree holds its own copies of the texts and outlives the parser and its tokens.
Result<StmtList> parse(std::vector<LineToks> lines) {
    Parser parser(std::move(lines));
    StmtList top;
    while (!parser.at_end()) {
        ORVEL_TRY(s, parser.stmt(parser.current_indent()));
        top.push_back(std::move(s));
    }
    return top;
}

}  // namespace orvel::tezli
