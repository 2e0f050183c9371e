#include "luau/frontend/parser.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <fmt/format.h>

namespace luau {

namespace {

constexpr unsigned kRecursionLimit = 1000;
constexpr unsigned kTypeLengthLimit = 1000;

// Thrown at the first error; caught by parseChunk, never beyond this file.
struct ParseAbort {
    ParseError error;
};

struct MatchLexeme {
    Lexeme::Type type = Lexeme::Eof;
    Position position;
    MatchLexeme() = default;
    explicit MatchLexeme(const Lexeme& l) : type(l.type), position(l.location.begin) {}
};

struct BinaryPriority {
    unsigned char left, right;
};
constexpr BinaryPriority kBinaryPriority[] = {
    {6, 6}, {6, 6}, {7, 7}, {7, 7}, {7, 7}, {7, 7},  // + - * / // %
    {10, 9}, {5, 4},                                 // ^ .. (right associative)
    {3, 3}, {3, 3},                                  // ~= ==
    {3, 3}, {3, 3}, {3, 3}, {3, 3},                  // < <= > >=
    {2, 2}, {1, 1},                                  // and or
};
constexpr unsigned kUnaryPriority = 8;

bool blockFollow(const Lexeme& l) {
    return l.type == Lexeme::Eof || l.type == Lexeme::ReservedElse || l.type == Lexeme::ReservedElseif ||
           l.type == Lexeme::ReservedEnd || l.type == Lexeme::ReservedUntil;
}

std::string tokenName(Lexeme::Type type) { return Lexeme(Location{}, type).toString(); }

struct Binding {
    AstName name;
    Location location;
    AstType* annotation = nullptr;
};

class Parser {
public:
    Parser(std::string_view source, Arena& arena, const ParseOptions& options)
        : arena_(arena), names_(arena), lexer_(source, names_), options_(options) {
        name_self_ = names_.intern("self");
        name_type_ = names_.intern("type");
        name_export_ = names_.intern("export");
        name_continue_ = names_.intern("continue");
        name_typeof_ = names_.intern("typeof");
        name_read_ = names_.intern("read");
        name_write_ = names_.intern("write");
        name_declare_ = names_.intern("declare");
        name_class_ = names_.intern("class");
        name_extends_ = names_.intern("extends");
    }

    ParseResult run() {
        ParseResult result;
        functions_.push_back(Function{true, 0});
        try {
            lexer_.next();
            Position start = lexer_.current().location.begin;
            parseBlockInto(top_level_);
            if (lexer_.current().type != Lexeme::Eof) expectAndConsumeFail(Lexeme::Eof, nullptr);
            result.root = arena_.make<AstStatBlock>(Location{start, lexer_.current().location.end},
                                                    copyArray(arena_, top_level_));
        } catch (ParseAbort& abort) {
            result.errors.push_back(std::move(abort.error));
            result.root = arena_.make<AstStatBlock>(Location{}, copyArray(arena_, top_level_));
        }
        restoreLocals(0);
        return result;
    }

private:
    struct Function {
        bool vararg = false;
        unsigned loop_depth = 0;
    };

    // ---- errors

    // Error paths stay out of line, so the recursive parsing functions keep small frames.
    template <typename... Args>
    [[noreturn, gnu::noinline, gnu::cold]] void report(Location location, fmt::format_string<Args...> format, Args&&... args) {
        throw ParseAbort{ParseError{location, fmt::format(format, std::forward<Args>(args)...)}};
    }

    void incrementRecursionCounter(const char* context) {
        if (++recursion_ > kRecursionLimit) reportRecursion(context);
    }
    [[noreturn, gnu::noinline, gnu::cold]] void reportRecursion(const char* context) {
        report(lexer_.current().location, "Exceeded allowed recursion depth; simplify your {} to make the code compile",
               context);
    }

    [[noreturn, gnu::noinline, gnu::cold]] void expectAndConsumeFail(Lexeme::Type type, const char* context) {
        std::string expected = tokenName(type);
        std::string got = lexer_.current().toString();
        if (context) report(lexer_.current().location, "Expected {} when parsing {}, got {}", expected, context, got);
        report(lexer_.current().location, "Expected {}, got {}", expected, got);
    }

    void expectAndConsume(Lexeme::Type type, const char* context) {
        if (lexer_.current().type != type) expectAndConsumeFail(type, context);
        lexer_.next();
    }
    void expectAndConsume(char type, const char* context) { expectAndConsume(Lexeme::Type(type), context); }

    [[noreturn, gnu::noinline, gnu::cold]] void expectMatchAndConsumeFail(Lexeme::Type type, const MatchLexeme& begin, const std::string& extra = {}) {
        std::string expected = tokenName(type);
        std::string match = tokenName(begin.type);
        const Lexeme& current = lexer_.current();
        if (current.location.begin.line == begin.position.line)
            report(current.location, "Expected {} (to close {} at column {}), got {}{}", expected, match,
                   begin.position.column + 1, current.toString(), extra);
        report(current.location, "Expected {} (to close {} at line {}), got {}{}", expected, match,
               begin.position.line + 1, current.toString(), extra);
    }

    void expectMatchAndConsume(Lexeme::Type type, const MatchLexeme& begin) {
        if (lexer_.current().type != type) expectMatchAndConsumeFail(type, begin);
        lexer_.next();
    }
    void expectMatchAndConsume(char type, const MatchLexeme& begin) { expectMatchAndConsume(Lexeme::Type(type), begin); }

    void expectMatchEndAndConsume(Lexeme::Type type, const MatchLexeme& begin) {
        const Lexeme& current = lexer_.current();
        if (current.type != type) {
            if (end_mismatch_suspect_.type != Lexeme::Eof && end_mismatch_suspect_.position.line > begin.position.line) {
                std::string extra = fmt::format("; did you forget to close {} at line {}?",
                                                tokenName(end_mismatch_suspect_.type),
                                                end_mismatch_suspect_.position.line + 1);
                expectMatchAndConsumeFail(type, begin, extra);
            }
            expectMatchAndConsumeFail(type, begin);
        }
        // An 'end' on another line and column than its opener hints at misleading indentation,
        // which names the likely culprit if a later block is left open.
        if (current.location.begin.line != begin.position.line &&
            current.location.begin.column != begin.position.column &&
            end_mismatch_suspect_.position.line < begin.position.line)
            end_mismatch_suspect_ = begin;
        lexer_.next();
    }

    // ---- scopes

    AstLocal* pushLocal(const Binding& binding) {
        auto* local = arena_.make<AstLocal>();
        local->name = binding.name;
        local->location = binding.location;
        local->annotation = binding.annotation;
        local->function_depth = std::uint32_t(functions_.size() - 1);
        local->loop_depth = functions_.back().loop_depth;
        local->shadow = binding.name.entry->local;
        binding.name.entry->local = local;
        locals_.push_back(local);
        return local;
    }

    void restoreLocals(std::size_t size) {
        while (locals_.size() > size) {
            AstLocal* local = locals_.back();
            locals_.pop_back();
            local->name.entry->local = local->shadow;
        }
    }

    // ---- blocks and statements

    void parseBlockInto(std::vector<AstStat*>& body) {
        while (!blockFollow(lexer_.current())) {
            unsigned saved = recursion_;
            incrementRecursionCounter("block");
            AstStat* stat = parseStat();
            recursion_ = saved;
            if (lexer_.current().type == Lexeme::Type(';')) {
                lexer_.next();
                stat->has_semicolon = true;
            }
            body.push_back(stat);
            if (stat->is<AstStatReturn>() || stat->is<AstStatBreak>() || stat->is<AstStatContinue>()) break;
        }
    }

    AstStatBlock* parseBlockNoScope() {
        Position start = lexer_.current().location.begin;
        std::size_t mark = stats_.size();
        parseBlockInto(stats_);
        Position end = stats_.size() == mark ? start : stats_.back()->location.end;
        auto* block = arena_.make<AstStatBlock>(Location{start, end},
                                                copyArray(arena_, stats_.data() + mark, stats_.size() - mark));
        stats_.resize(mark);
        return block;
    }

    AstStatBlock* parseBlock() {
        std::size_t localsBegin = locals_.size();
        AstStatBlock* block = parseBlockNoScope();
        restoreLocals(localsBegin);
        return block;
    }

    [[gnu::noinline]] AstStat* parseStat() {
        switch (lexer_.current().type) {
        case Lexeme::ReservedIf: return parseIf();
        case Lexeme::ReservedWhile: return parseWhile();
        case Lexeme::ReservedDo: return parseDo();
        case Lexeme::ReservedFor: return parseFor();
        case Lexeme::ReservedRepeat: return parseRepeat();
        case Lexeme::ReservedFunction: return parseFunctionStat({});
        case Lexeme::ReservedLocal: return parseLocal({});
        case Lexeme::ReservedReturn: return parseReturn();
        case Lexeme::ReservedBreak: return parseBreak();
        case Lexeme::Attribute: return parseAttributeStat();
        default: break;
        }
        Location start = lexer_.current().location;
        AstExpr* expr = parsePrimaryExpr(true);
        if (expr->is<AstExprCall>()) return arena_.make<AstStatExpr>(expr->location, expr);
        Lexeme::Type t = lexer_.current().type;
        if (t == Lexeme::Type(',') || t == Lexeme::Type('=')) return parseAssignment(expr);
        if (auto op = compoundOp(t)) return parseCompoundAssignment(expr, *op);

        // Not a call nor an assignment: a contextual keyword, or an incomplete statement.
        AstName ident = identifierOf(expr);
        if (ident == name_type_) return parseTypeAlias(expr->location, false);
        if (ident == name_export_ && lexer_.current().type == Lexeme::Name && lexer_.current().name == name_type_) {
            lexer_.next();
            return parseTypeAlias(expr->location, true);
        }
        if (ident == name_continue_) return parseContinue(expr->location);
        if (options_.allow_declarations && ident == name_declare_) return parseDeclaration(expr->location, {});
        (void)start;
        report(expr->location, "Incomplete statement: expected assignment or a function call");
    }

    static AstName identifierOf(AstExpr* expr) {
        if (auto* g = expr->as<AstExprGlobal>()) return g->name;
        if (auto* l = expr->as<AstExprLocal>()) return l->local->name;
        return {};
    }

    static std::optional<AstExprBinary::Op> compoundOp(Lexeme::Type t) {
        switch (t) {
        case Lexeme::AddAssign: return AstExprBinary::Add;
        case Lexeme::SubAssign: return AstExprBinary::Sub;
        case Lexeme::MulAssign: return AstExprBinary::Mul;
        case Lexeme::DivAssign: return AstExprBinary::Div;
        case Lexeme::FloorDivAssign: return AstExprBinary::FloorDiv;
        case Lexeme::ModAssign: return AstExprBinary::Mod;
        case Lexeme::PowAssign: return AstExprBinary::Pow;
        case Lexeme::ConcatAssign: return AstExprBinary::Concat;
        default: return std::nullopt;
        }
    }

    [[gnu::noinline]] AstStat* parseIf() {
        Location start = lexer_.current().location;
        lexer_.next();  // if or elseif
        AstExpr* cond = parseExpr();
        MatchLexeme matchThenElse(lexer_.current());
        expectAndConsume(Lexeme::ReservedThen, "if statement");
        AstStatBlock* thenBody = parseBlock();
        AstStat* elseBody = nullptr;
        Position end = thenBody->location.end;
        if (lexer_.current().type == Lexeme::ReservedElseif) {
            unsigned saved = recursion_;
            incrementRecursionCounter("elseif");
            elseBody = parseIf();
            recursion_ = saved;
            end = elseBody->location.end;
        } else {
            if (lexer_.current().type == Lexeme::ReservedElse) {
                matchThenElse = MatchLexeme(lexer_.current());
                lexer_.next();
                elseBody = parseBlock();
            }
            end = lexer_.current().location.end;
            expectMatchEndAndConsume(Lexeme::ReservedEnd, matchThenElse);
        }
        return arena_.make<AstStatIf>(Location{start.begin, end}, cond, thenBody, elseBody);
    }

    [[gnu::noinline]] AstStat* parseWhile() {
        Location start = lexer_.current().location;
        lexer_.next();
        AstExpr* cond = parseExpr();
        MatchLexeme matchDo(lexer_.current());
        expectAndConsume(Lexeme::ReservedDo, "while loop");
        functions_.back().loop_depth++;
        AstStatBlock* body = parseBlock();
        functions_.back().loop_depth--;
        Position end = lexer_.current().location.end;
        expectMatchEndAndConsume(Lexeme::ReservedEnd, matchDo);
        return arena_.make<AstStatWhile>(Location{start.begin, end}, cond, body);
    }

    [[gnu::noinline]] AstStat* parseRepeat() {
        Location start = lexer_.current().location;
        MatchLexeme matchRepeat(lexer_.current());
        lexer_.next();
        std::size_t localsBegin = locals_.size();
        functions_.back().loop_depth++;
        AstStatBlock* body = parseBlockNoScope();
        functions_.back().loop_depth--;
        expectMatchAndConsume(Lexeme::ReservedUntil, matchRepeat);
        AstExpr* cond = parseExpr();
        restoreLocals(localsBegin);
        return arena_.make<AstStatRepeat>(Location{start.begin, cond->location.end}, cond, body);
    }

    [[gnu::noinline]] AstStat* parseDo() {
        Location start = lexer_.current().location;
        MatchLexeme matchDo(lexer_.current());
        lexer_.next();
        AstStatBlock* body = parseBlock();
        Position end = lexer_.current().location.end;
        expectMatchEndAndConsume(Lexeme::ReservedEnd, matchDo);
        body->location = Location{start.begin, end};
        return body;
    }

    AstStat* parseBreak() {
        Location start = lexer_.current().location;
        lexer_.next();
        if (functions_.back().loop_depth == 0) report(start, "break statement must be inside a loop");
        return arena_.make<AstStatBreak>(start);
    }

    AstStat* parseContinue(Location start) {
        if (functions_.back().loop_depth == 0) report(start, "continue statement must be inside a loop");
        return arena_.make<AstStatContinue>(start);
    }

    [[gnu::noinline]] AstStat* parseFor() {
        Location start = lexer_.current().location;
        lexer_.next();
        Binding var = parseBinding();
        if (lexer_.current().type == Lexeme::Type('=')) {
            lexer_.next();
            AstExpr* from = parseExpr();
            expectAndConsume(',', "index range");
            AstExpr* to = parseExpr();
            AstExpr* step = nullptr;
            if (lexer_.current().type == Lexeme::Type(',')) {
                lexer_.next();
                step = parseExpr();
            }
            MatchLexeme matchDo(lexer_.current());
            expectAndConsume(Lexeme::ReservedDo, "for loop");
            std::size_t localsBegin = locals_.size();
            functions_.back().loop_depth++;
            AstLocal* local = pushLocal(var);
            AstStatBlock* body = parseBlock();
            functions_.back().loop_depth--;
            restoreLocals(localsBegin);
            Position end = lexer_.current().location.end;
            expectMatchEndAndConsume(Lexeme::ReservedEnd, matchDo);
            return arena_.make<AstStatFor>(Location{start.begin, end}, local, from, to, step, body);
        }
        std::vector<Binding> names{var};
        if (lexer_.current().type == Lexeme::Type(',')) {
            lexer_.next();
            parseBindingList(names, false);
        }
        expectAndConsume(Lexeme::ReservedIn, "for loop");
        AstArray<AstExpr*> values = parseExprList();
        MatchLexeme matchDo(lexer_.current());
        expectAndConsume(Lexeme::ReservedDo, "for loop");
        std::size_t localsBegin = locals_.size();
        functions_.back().loop_depth++;
        std::vector<AstLocal*> vars;
        for (const Binding& b : names) vars.push_back(pushLocal(b));
        AstStatBlock* body = parseBlock();
        functions_.back().loop_depth--;
        restoreLocals(localsBegin);
        Position end = lexer_.current().location.end;
        expectMatchEndAndConsume(Lexeme::ReservedEnd, matchDo);
        return arena_.make<AstStatForIn>(Location{start.begin, end}, copyArray(arena_, vars), values, body);
    }

    [[gnu::noinline]] AstStat* parseFunctionStat(AstArray<AstAttr> attributes) {
        Location start = attributes.empty() ? lexer_.current().location : attributes[0].location;
        MatchLexeme matchFunction(lexer_.current());
        lexer_.next();
        AstExpr* expr = parseNameExpr("function name");
        unsigned saved = recursion_;
        AstName debugName = identifierOf(expr);
        while (lexer_.current().type == Lexeme::Type('.')) {
            lexer_.next();
            Binding name = parseName("field name");
            expr = arena_.make<AstExprIndexName>(Location{expr->location.begin, name.location.end}, expr, name.name,
                                                 name.location, '.');
            debugName = name.name;
            incrementRecursionCounter("function name");
        }
        recursion_ = saved;
        bool hasSelf = false;
        if (lexer_.current().type == Lexeme::Type(':')) {
            lexer_.next();
            Binding name = parseName("method name");
            expr = arena_.make<AstExprIndexName>(Location{expr->location.begin, name.location.end}, expr, name.name,
                                                 name.location, ':');
            debugName = name.name;
            hasSelf = true;
        }
        AstExprFunction* body = parseFunctionBody(hasSelf, matchFunction, debugName, nullptr, attributes);
        return arena_.make<AstStatFunction>(Location{start.begin, body->location.end}, expr, body);
    }

    [[gnu::noinline]] AstArray<AstAttr> parseAttributes() {
        std::vector<AstAttr> attributes;
        while (lexer_.current().type == Lexeme::Attribute) {
            const Lexeme& l = lexer_.current();
            std::string_view name = l.name.text();
            AstAttr attr{AstAttr::Kind::Native, l.location};
            if (name == "checked") attr.kind = AstAttr::Kind::Checked;
            else if (name == "native") attr.kind = AstAttr::Kind::Native;
            else if (name == "deprecated") attr.kind = AstAttr::Kind::Deprecated;
            else if (name.empty()) report(l.location, "Attribute name is missing");
            else report(l.location, "Invalid attribute '@{}'", name);
            for (const AstAttr& a : attributes)
                if (a.kind == attr.kind) report(l.location, "Cannot duplicate attribute '@{}'", name);
            attributes.push_back(attr);
            lexer_.next();
        }
        return copyArray(arena_, attributes);
    }

    [[gnu::noinline]] AstStat* parseAttributeStat() {
        AstArray<AstAttr> attributes = parseAttributes();
        switch (lexer_.current().type) {
        case Lexeme::ReservedFunction: return parseFunctionStat(attributes);
        case Lexeme::ReservedLocal: return parseLocal(attributes);
        case Lexeme::Name:
            if (options_.allow_declarations && lexer_.current().name == name_declare_) {
                Location start = lexer_.current().location;
                lexer_.next();
                return parseDeclaration(start, attributes);
            }
            [[fallthrough]];
        default:
            report(lexer_.current().location,
                   "Expected 'function', 'local function', 'declare function' or a function type declaration after "
                   "attribute, but got {} instead",
                   lexer_.current().toString());
        }
    }

    [[gnu::noinline]] AstStat* parseLocal(AstArray<AstAttr> attributes) {
        Location start = attributes.empty() ? lexer_.current().location : attributes[0].location;
        Location localLocation = lexer_.current().location;
        lexer_.next();  // local
        if (lexer_.current().type == Lexeme::ReservedFunction) {
            MatchLexeme matchFunction(lexer_.current());
            lexer_.next();
            // Patched to begin where `local` does, so that a missing 'end' is traced to the right line.
            if (matchFunction.position.line == localLocation.begin.line)
                matchFunction.position.column = localLocation.begin.column;
            Binding name = parseName("variable name");
            AstLocal* var = nullptr;
            AstExprFunction* body = parseFunctionBody(false, matchFunction, name.name, &name, attributes, &var);
            return arena_.make<AstStatLocalFunction>(Location{start.begin, body->location.end}, var, body);
        }
        if (!attributes.empty())
            report(lexer_.current().location,
                   "Expected 'function' after local declaration with attribute, but got {} instead",
                   lexer_.current().toString());
        std::vector<Binding> names;
        parseBindingList(names, false);
        AstArray<AstExpr*> values;
        Position end = lexer_.previousLocation().end;
        if (lexer_.current().type == Lexeme::Type('=')) {
            lexer_.next();
            values = parseExprList();
            end = values[values.size - 1]->location.end;
        }
        std::vector<AstLocal*> vars;
        vars.reserve(names.size());
        for (const Binding& b : names) vars.push_back(pushLocal(b));
        return arena_.make<AstStatLocal>(Location{start.begin, end}, copyArray(arena_, vars), values);
    }

    [[gnu::noinline]] AstStat* parseReturn() {
        Location start = lexer_.current().location;
        lexer_.next();
        AstArray<AstExpr*> list;
        if (!blockFollow(lexer_.current()) && lexer_.current().type != Lexeme::Type(';')) list = parseExprList();
        Position end = list.empty() ? start.end : list[list.size - 1]->location.end;
        return arena_.make<AstStatReturn>(Location{start.begin, end}, list);
    }

    static bool isLValue(AstExpr* e) {
        return e->is<AstExprLocal>() || e->is<AstExprGlobal>() || e->is<AstExprIndexExpr>() ||
               (e->is<AstExprIndexName>() && e->as<AstExprIndexName>()->op == '.');
    }

    [[gnu::noinline]] AstStat* parseAssignment(AstExpr* initial) {
        if (!isLValue(initial)) report(initial->location, "Assigned expression must be a variable or a field");
        std::vector<AstExpr*> vars{initial};
        while (lexer_.current().type == Lexeme::Type(',')) {
            lexer_.next();
            AstExpr* expr = parsePrimaryExpr(true);
            if (!isLValue(expr)) report(expr->location, "Assigned expression must be a variable or a field");
            vars.push_back(expr);
        }
        expectAndConsume('=', "assignment");
        AstArray<AstExpr*> values = parseExprList();
        return arena_.make<AstStatAssign>(Location{initial->location.begin, values[values.size - 1]->location.end},
                                          copyArray(arena_, vars), values);
    }

    [[gnu::noinline]] AstStat* parseCompoundAssignment(AstExpr* initial, AstExprBinary::Op op) {
        if (!isLValue(initial)) report(initial->location, "Assigned expression must be a variable or a field");
        lexer_.next();
        AstExpr* value = parseExpr();
        return arena_.make<AstStatCompoundAssign>(Location{initial->location.begin, value->location.end}, op, initial,
                                                  value);
    }

    [[gnu::noinline]] AstStat* parseTypeAlias(Location start, bool exported) {
        // the `type` word has been taken by the caller
        if (lexer_.current().type == Lexeme::ReservedFunction) return parseTypeFunction(start, exported);
        Binding name = parseName("type name");
        AstArray<AstGenericName> generics = parseGenericTypeList(true);
        expectAndConsume('=', "type alias");
        AstType* type = parseType();
        return arena_.make<AstStatTypeAlias>(Location{start.begin, type->location.end}, name.name, name.location,
                                             generics, type, exported);
    }

    AstStat* parseTypeFunction(Location start, bool exported) {
        MatchLexeme matchFunction(lexer_.current());
        lexer_.next();
        Binding name = parseName("type function name");
        // A type function runs in the type checker, apart from the script: it sees none of the script's locals.
        std::size_t localsBegin = locals_.size();
        std::vector<AstLocal*> hidden;
        for (AstLocal* l : locals_)
            if (l->name.entry->local == l) hidden.push_back(l);
        for (AstLocal* l : hidden) l->name.entry->local = nullptr;
        AstExprFunction* body = parseFunctionBody(false, matchFunction, name.name, nullptr, {});
        for (AstLocal* l : hidden) l->name.entry->local = l;
        restoreLocals(localsBegin);
        return arena_.make<AstStatTypeFunction>(Location{start.begin, body->location.end}, name.name, name.location,
                                                body, exported);
    }

    // ---- declarations (definition files)

    [[gnu::noinline]] AstStat* parseDeclaration(Location start, AstArray<AstAttr> attributes) {
        if (lexer_.current().type == Lexeme::ReservedFunction) {
            lexer_.next();
            Binding name = parseName("global function name");
            AstStatDeclareFunction* f = parseDeclaredFunctionTail(start, name, attributes, "global function declaration");
            return f;
        }
        if (!attributes.empty())
            report(lexer_.current().location, "Expected a function type declaration after attribute, but got {} instead",
                   lexer_.current().toString());
        if (lexer_.current().type == Lexeme::Name && lexer_.current().name == name_class_) {
            MatchLexeme matchClass(lexer_.current());
            lexer_.next();
            Binding name = parseName("class name");
            AstName super;
            if (lexer_.current().type == Lexeme::Name && lexer_.current().name == name_extends_) {
                lexer_.next();
                super = parseName("superclass name").name;
            }
            std::vector<AstDeclaredProp> props;
            bool hasIndexer = false;
            while (lexer_.current().type != Lexeme::ReservedEnd && lexer_.current().type != Lexeme::Eof) {
                AstArray<AstAttr> memberAttributes;
                if (lexer_.current().type == Lexeme::Attribute) memberAttributes = parseAttributes();
                if (lexer_.current().type == Lexeme::ReservedFunction) {
                    Location methodStart = lexer_.current().location;
                    lexer_.next();
                    Binding method = parseName("function name");
                    AstStatDeclareFunction* f = parseDeclaredFunctionTail(methodStart, method, memberAttributes, "function declaration");
                    props.push_back({method.name, method.location, nullptr, f});
                } else if (lexer_.current().type == Lexeme::Type('[')) {
                    Position b = lexer_.current().location.begin;
                    MatchLexeme matchBracket(lexer_.current());
                    lexer_.next();
                    Lexeme::Type t = lexer_.current().type;
                    AstName propName;
                    if ((t == Lexeme::RawString || t == Lexeme::QuotedString) && lexer_.lookahead().type == Lexeme::Type(']')) {
                        std::string_view text = decodeString(lexer_.current());
                        if (!text.data()) report(lexer_.current().location, "String literal contains malformed escape sequence");
                        propName = names_.intern(text);
                        lexer_.next();
                    } else {
                        if (hasIndexer) report(lexer_.current().location, "Cannot have more than one class indexer");
                        hasIndexer = true;
                        parseType();
                    }
                    expectMatchAndConsume(']', matchBracket);
                    expectAndConsume(':', "property type annotation");
                    AstType* type = parseType();
                    props.push_back({propName, Location{b, lexer_.previousLocation().end}, type, nullptr});
                } else {
                    Binding prop = parseName("property name");
                    expectAndConsume(':', "property type annotation");
                    AstType* type = parseType();
                    props.push_back({prop.name, prop.location, type, nullptr});
                }
                if (lexer_.current().type == Lexeme::Type(',') || lexer_.current().type == Lexeme::Type(';')) lexer_.next();
            }
            Position end = lexer_.current().location.end;
            expectMatchAndConsume(Lexeme::ReservedEnd, matchClass);
            return arena_.make<AstStatDeclareClass>(Location{start.begin, end}, name.name, name.location, super,
                                                    copyArray(arena_, props));
        }
        Binding name = parseName("global variable name");
        expectAndConsume(':', "global variable declaration");
        AstType* type = parseType();
        return arena_.make<AstStatDeclareGlobal>(Location{start.begin, type->location.end}, name.name, name.location, type);
    }

    AstStatDeclareFunction* parseDeclaredFunctionTail(Location start, const Binding& name, AstArray<AstAttr> attributes,
                                                      const char* context) {
        auto* f = arena_.make<AstStatDeclareFunction>(start, name.name, name.location);
        f->attributes = attributes;
        f->generics = parseGenericTypeList(false);
        MatchLexeme matchParen(lexer_.current());
        expectAndConsume('(', context);
        std::vector<AstDeclaredParam> params;
        while (lexer_.current().type != Lexeme::Type(')')) {
            if (lexer_.current().type == Lexeme::Dot3) {
                lexer_.next();
                if (lexer_.current().type == Lexeme::Type(':')) {
                    lexer_.next();
                    parseVariadicArgumentTypePack();
                }
                f->vararg = true;
                break;
            }
            Binding param = parseName("variable name");
            AstType* type = nullptr;
            if (lexer_.current().type == Lexeme::Type(':')) {
                lexer_.next();
                type = parseType();
            } else if (!(params.empty() && param.name == name_self_)) {
                expectAndConsumeFail(Lexeme::Type(':'), "function parameter");
            }
            params.push_back({param.name, param.location, type});
            if (lexer_.current().type != Lexeme::Type(',')) break;
            lexer_.next();
        }
        expectMatchAndConsume(')', matchParen);
        f->params = copyArray(arena_, params);
        f->return_types = parseOptionalReturnType();
        f->location.end = lexer_.previousLocation().end;
        return f;
    }

    // ---- functions and bindings

    Binding parseName(const char* context) {
        const Lexeme& l = lexer_.current();
        if (l.type != Lexeme::Name) reportNameError(context);
        Binding b{l.name, l.location, nullptr};
        lexer_.next();
        return b;
    }

    [[noreturn, gnu::noinline, gnu::cold]] void reportNameError(const char* context) {
        if (context)
            report(lexer_.current().location, "Expected identifier when parsing {}, got {}", context,
                   lexer_.current().toString());
        report(lexer_.current().location, "Expected identifier, got {}", lexer_.current().toString());
    }

    Binding parseBinding() {
        Binding b = parseName("variable name");
        if (lexer_.current().type == Lexeme::Type(':')) {
            lexer_.next();
            b.annotation = parseType();
        }
        return b;
    }

    // Returns true when the list ended in `...` (allowed for parameter lists only).
    bool parseBindingList(std::vector<Binding>& result, bool allowDot3, AstTypePack** varargAnnotation = nullptr,
                          Location* varargLocation = nullptr) {
        while (true) {
            if (lexer_.current().type == Lexeme::Dot3 && allowDot3) {
                if (varargLocation) *varargLocation = lexer_.current().location;
                lexer_.next();
                if (lexer_.current().type == Lexeme::Type(':')) {
                    lexer_.next();
                    AstTypePack* pack = parseVariadicArgumentTypePack();
                    if (varargAnnotation) *varargAnnotation = pack;
                }
                return true;
            }
            result.push_back(parseBinding());
            if (lexer_.current().type != Lexeme::Type(',')) break;
            lexer_.next();
        }
        return false;
    }

    AstExprFunction* parseFunctionBody(bool hasSelf, const MatchLexeme& matchFunction, AstName debugName,
                                       const Binding* localName, AstArray<AstAttr> attributes,
                                       AstLocal** funLocal = nullptr) {
        Position start = matchFunction.position;
        auto* func = arena_.make<AstExprFunction>(Location{start, start});
        func->attributes = attributes;
        func->debug_name = debugName;
        func->generics = parseGenericTypeList(false);
        MatchLexeme matchParen(lexer_.current());
        expectAndConsume('(', "function");
        std::vector<Binding> args;
        bool vararg = false;
        if (lexer_.current().type != Lexeme::Type(')'))
            vararg = parseBindingList(args, true, &func->vararg_annotation);
        expectMatchAndConsume(')', matchParen);
        func->return_annotation = parseOptionalReturnType();

        std::size_t localsBegin = locals_.size();
        if (localName) {
            AstLocal* l = pushLocal(*localName);
            if (funLocal) *funLocal = l;
            localsBegin = locals_.size();  // the function's own name stays in scope after its body
        }
        functions_.push_back(Function{vararg, 0});
        if (hasSelf) func->self = pushLocal(Binding{name_self_, Location{start, start}, nullptr});
        std::vector<AstLocal*> vars;
        vars.reserve(args.size());
        for (const Binding& b : args) vars.push_back(pushLocal(b));
        func->args = copyArray(arena_, vars);
        func->vararg = vararg;
        func->body = parseBlock();
        functions_.pop_back();
        restoreLocals(localsBegin);
        Position end = lexer_.current().location.end;
        expectMatchEndAndConsume(Lexeme::ReservedEnd, matchFunction);
        func->location.end = end;
        return func;
    }

    AstArray<AstExpr*> parseExprList() {
        std::size_t mark = exprs_.size();
        exprs_.push_back(parseExpr());
        while (lexer_.current().type == Lexeme::Type(',')) {
            lexer_.next();
            exprs_.push_back(parseExpr());
        }
        AstArray<AstExpr*> result = copyArray(arena_, exprs_.data() + mark, exprs_.size() - mark);
        exprs_.resize(mark);
        return result;
    }

    // ---- expressions

    static std::optional<AstExprUnary::Op> unaryOp(Lexeme::Type t) {
        if (t == Lexeme::ReservedNot) return AstExprUnary::Not;
        if (t == Lexeme::Type('-')) return AstExprUnary::Minus;
        if (t == Lexeme::Type('#')) return AstExprUnary::Len;
        return std::nullopt;
    }

    static std::optional<AstExprBinary::Op> binaryOp(Lexeme::Type t) {
        switch (int(t)) {
        case '+': return AstExprBinary::Add;
        case '-': return AstExprBinary::Sub;
        case '*': return AstExprBinary::Mul;
        case '/': return AstExprBinary::Div;
        case Lexeme::FloorDiv: return AstExprBinary::FloorDiv;
        case '%': return AstExprBinary::Mod;
        case '^': return AstExprBinary::Pow;
        case Lexeme::Dot2: return AstExprBinary::Concat;
        case Lexeme::NotEqual: return AstExprBinary::CompareNe;
        case Lexeme::Equal: return AstExprBinary::CompareEq;
        case '<': return AstExprBinary::CompareLt;
        case Lexeme::LessEqual: return AstExprBinary::CompareLe;
        case '>': return AstExprBinary::CompareGt;
        case Lexeme::GreaterEqual: return AstExprBinary::CompareGe;
        case Lexeme::ReservedAnd: return AstExprBinary::And;
        case Lexeme::ReservedOr: return AstExprBinary::Or;
        default: return std::nullopt;
        }
    }

    AstExpr* parseExpr(unsigned limit = 0) {
        unsigned saved = recursion_;
        incrementRecursionCounter("expression");
        Location start = lexer_.current().location;
        AstExpr* expr;
        if (auto uop = unaryOp(lexer_.current().type)) {
            lexer_.next();
            AstExpr* sub = parseExpr(kUnaryPriority);
            expr = arena_.make<AstExprUnary>(Location{start.begin, sub->location.end}, *uop, sub);
        } else {
            expr = parseAssertionExpr();
        }
        auto op = binaryOp(lexer_.current().type);
        while (op && kBinaryPriority[*op].left > limit) {
            lexer_.next();
            AstExpr* next = parseExpr(kBinaryPriority[*op].right);
            expr = arena_.make<AstExprBinary>(Location{start.begin, next->location.end}, *op, expr, next);
            op = binaryOp(lexer_.current().type);
            // the loop is flat, but the tree it builds is as deep as the chain
            incrementRecursionCounter("expression");
        }
        recursion_ = saved;
        return expr;
    }

    AstExpr* parseAssertionExpr() {
        Location start = lexer_.current().location;
        AstExpr* expr = parseSimpleExpr();
        if (lexer_.current().type == Lexeme::DoubleColon) {
            lexer_.next();
            AstType* annotation = parseType();
            return arena_.make<AstExprTypeAssertion>(Location{start.begin, annotation->location.end}, expr, annotation);
        }
        return expr;
    }

    AstExpr* parseSimpleExpr() {
        Location start = lexer_.current().location;
        AstArray<AstAttr> attributes;
        if (lexer_.current().type == Lexeme::Attribute) {
            attributes = parseAttributes();
            if (lexer_.current().type != Lexeme::ReservedFunction)
                report(start, "Expected 'function' declaration after attribute, but got {} instead",
                       lexer_.current().toString());
        }
        switch (int(lexer_.current().type)) {
        case Lexeme::ReservedNil: lexer_.next(); return arena_.make<AstExprConstantNil>(start);
        case Lexeme::ReservedTrue: lexer_.next(); return arena_.make<AstExprConstantBool>(start, true);
        case Lexeme::ReservedFalse: lexer_.next(); return arena_.make<AstExprConstantBool>(start, false);
        case Lexeme::ReservedFunction: {
            MatchLexeme matchFunction(lexer_.current());
            lexer_.next();
            AstExprFunction* f = parseFunctionBody(false, matchFunction, {}, nullptr, attributes);
            if (!attributes.empty()) f->location.begin = start.begin;
            return f;
        }
        case Lexeme::Dot3:
            if (!functions_.back().vararg) report(start, "Cannot use '...' outside of a vararg function");
            lexer_.next();
            return arena_.make<AstExprVarargs>(start);
        case '{': return parseTableConstructor();
        case Lexeme::ReservedIf: return parseIfElseExpr();
        case Lexeme::Number: return parseNumber();
        case Lexeme::RawString:
        case Lexeme::QuotedString:
        case Lexeme::InterpStringSimple: return parseString();
        case Lexeme::InterpStringBegin: return parseInterpString();
        case Lexeme::BrokenString: report(start, "Malformed string; did you forget to finish it?");
        case Lexeme::BrokenInterpDoubleBrace:
            report(start, "Double braces are not permitted within interpolated strings; did you mean '\\{{'?");
        default: return parsePrimaryExpr(false);
        }
    }

    [[noreturn, gnu::noinline, gnu::cold]] void reportAmbiguousCall() {
        report(lexer_.current().location,
               "Ambiguous syntax: this looks like an argument list for a function call, but could also be a start of "
               "new statement; use ';' to separate statements");
    }

    AstExpr* parsePrimaryExpr(bool asStatement) {
        Position start = lexer_.current().location.begin;
        AstExpr* expr = parsePrefixExpr();
        unsigned saved = recursion_;
        while (true) {
            Lexeme::Type t = lexer_.current().type;
            if (t == Lexeme::Type('.')) {
                Position opPosition = lexer_.current().location.begin;
                lexer_.next();
                Binding index = parseIndexName(nullptr, opPosition);
                expr = arena_.make<AstExprIndexName>(Location{start, index.location.end}, expr, index.name,
                                                     index.location, '.');
            } else if (t == Lexeme::Type('[')) {
                MatchLexeme matchBracket(lexer_.current());
                lexer_.next();
                AstExpr* index = parseExpr();
                Position end = lexer_.current().location.end;
                expectMatchAndConsume(']', matchBracket);
                expr = arena_.make<AstExprIndexExpr>(Location{start, end}, expr, index);
            } else if (t == Lexeme::Type(':')) {
                Position opPosition = lexer_.current().location.begin;
                lexer_.next();
                Binding index = parseIndexName("method name", opPosition);
                AstExpr* func = arena_.make<AstExprIndexName>(Location{start, index.location.end}, expr, index.name,
                                                              index.location, ':');
                expr = parseFunctionArgs(func, true);
            } else if (t == Lexeme::Type('(')) {
                if (!asStatement && expr->location.end.line != lexer_.current().location.begin.line) reportAmbiguousCall();
                expr = parseFunctionArgs(expr, false);
            } else if (t == Lexeme::Type('{') || t == Lexeme::RawString || t == Lexeme::QuotedString) {
                expr = parseFunctionArgs(expr, false);
            } else {
                break;
            }
            // the loop is flat, but the tree it builds is as deep as the chain
            incrementRecursionCounter("expression");
        }
        recursion_ = saved;
        return expr;
    }

    Binding parseIndexName(const char* context, Position previous) {
        const Lexeme& l = lexer_.current();
        if (l.type == Lexeme::Name) {
            Binding b{l.name, l.location, nullptr};
            lexer_.next();
            return b;
        }
        (void)previous;
        reportNameError(context);
    }

    AstExpr* parsePrefixExpr() {
        if (lexer_.current().type == Lexeme::Type('(')) {
            Position start = lexer_.current().location.begin;
            MatchLexeme matchParen(lexer_.current());
            lexer_.next();
            AstExpr* expr = parseExpr();
            Position end = lexer_.current().location.end;
            if (lexer_.current().type != Lexeme::Type(')')) {
                if (lexer_.current().type == Lexeme::Type('='))
                    expectMatchAndConsumeFail(Lexeme::Type(')'), matchParen,
                                              "; did you mean to use '{' when defining a table?");
                expectMatchAndConsumeFail(Lexeme::Type(')'), matchParen);
            }
            lexer_.next();
            return arena_.make<AstExprGroup>(Location{start, end}, expr);
        }
        return parseNameExpr("expression");
    }

    AstExpr* parseNameExpr(const char* context) {
        Binding name = parseName(context);
        if (AstLocal* local = name.name.entry->local) {
            return arena_.make<AstExprLocal>(name.location, local, local->function_depth != functions_.size() - 1);
        }
        return arena_.make<AstExprGlobal>(name.location, name.name);
    }

    [[gnu::noinline]] AstExpr* parseFunctionArgs(AstExpr* func, bool self) {
        Lexeme::Type t = lexer_.current().type;
        if (t == Lexeme::Type('(')) {
            if (func->location.end.line != lexer_.current().location.begin.line) reportAmbiguousCall();
            MatchLexeme matchParen(lexer_.current());
            lexer_.next();
            AstArray<AstExpr*> args;
            if (lexer_.current().type != Lexeme::Type(')')) args = parseExprList();
            Position end = lexer_.current().location.end;
            expectMatchAndConsume(')', matchParen);
            return arena_.make<AstExprCall>(Location{func->location.begin, end}, func, args, self);
        }
        if (t == Lexeme::Type('{')) {
            AstExpr* arg = parseTableConstructor();
            return arena_.make<AstExprCall>(Location{func->location.begin, arg->location.end}, func,
                                            copyArray(arena_, &arg, 1), self);
        }
        if (t == Lexeme::RawString || t == Lexeme::QuotedString) {
            AstExpr* arg = parseString();
            return arena_.make<AstExprCall>(Location{func->location.begin, arg->location.end}, func,
                                            copyArray(arena_, &arg, 1), self);
        }
        report(lexer_.current().location, "Expected '(', '{{' or <string> when parsing function call, got {}",
               lexer_.current().toString());
    }

    [[gnu::noinline]] AstExpr* parseTableConstructor() {
        Location start = lexer_.current().location;
        MatchLexeme matchBrace(lexer_.current());
        expectAndConsume('{', "table literal");
        std::vector<AstTableItem> items;
        while (lexer_.current().type != Lexeme::Type('}')) {
            std::uint32_t lastElementIndent = lexer_.current().location.begin.column;
            if (lexer_.current().type == Lexeme::Type('[')) {
                MatchLexeme matchBracket(lexer_.current());
                lexer_.next();
                AstExpr* key = parseExpr();
                expectMatchAndConsume(']', matchBracket);
                expectAndConsume('=', "table field");
                AstExpr* value = parseExpr();
                items.push_back({AstTableItem::Kind::General, key, value});
            } else if (lexer_.current().type == Lexeme::Name && lexer_.lookahead().type == Lexeme::Type('=')) {
                Binding name = parseName("table field");
                expectAndConsume('=', "table field");
                AstExpr* key = arena_.make<AstExprConstantString>(name.location, name.name.text(),
                                                                  AstExprConstantString::Quote::Quoted);
                AstExpr* value = parseExpr();
                if (auto* f = value->as<AstExprFunction>()) f->debug_name = name.name;
                items.push_back({AstTableItem::Kind::Record, key, value});
            } else {
                AstExpr* value = parseExpr();
                items.push_back({AstTableItem::Kind::List, nullptr, value});
            }
            Lexeme::Type t = lexer_.current().type;
            if (t == Lexeme::Type(',') || t == Lexeme::Type(';')) {
                lexer_.next();
            } else if ((t == Lexeme::Type('[') || t == Lexeme::Name) &&
                       lexer_.current().location.begin.column == lastElementIndent) {
                report(lexer_.current().location, "Expected ',' after table constructor element");
            } else if (t != Lexeme::Type('}')) {
                break;
            }
        }
        Position end = lexer_.current().location.end;
        expectMatchAndConsume('}', matchBrace);
        return arena_.make<AstExprTable>(Location{start.begin, end}, copyArray(arena_, items));
    }

    [[gnu::noinline]] AstExpr* parseIfElseExpr() {
        Location start = lexer_.current().location;
        lexer_.next();  // if or elseif
        AstExpr* cond = parseExpr();
        expectAndConsume(Lexeme::ReservedThen, "if then else expression");
        AstExpr* trueExpr = parseExpr();
        AstExpr* falseExpr;
        if (lexer_.current().type == Lexeme::ReservedElseif) {
            unsigned saved = recursion_;
            incrementRecursionCounter("expression");
            falseExpr = parseIfElseExpr();
            recursion_ = saved;
        } else {
            expectAndConsume(Lexeme::ReservedElse, "if then else expression");
            falseExpr = parseExpr();
        }
        return arena_.make<AstExprIfElse>(Location{start.begin, falseExpr->location.end}, cond, trueExpr, falseExpr);
    }

    [[gnu::noinline]] AstExpr* parseNumber() {
        const Lexeme& l = lexer_.current();
        Location start = l.location;
        std::string text(l.data);
        if (text.find('_') != std::string::npos) text.erase(std::remove(text.begin(), text.end(), '_'), text.end());
        double value = 0;
        if (!parseNumberText(text, value)) {
            lexer_.next();
            report(start, "Malformed number");
        }
        lexer_.next();
        return arena_.make<AstExprConstantNumber>(start, value);
    }

    // Luau's number rules: 0x / 0b integers (saturating at 2^64), else a decimal as strtod reads it.
    static bool parseNumberText(const std::string& text, double& value) {
        const char* data = text.c_str();
        if (data[0] == '0' && (data[1] == 'b' || data[1] == 'B') && data[2]) return parseInteger(data + 2, 2, value);
        if (data[0] == '0' && (data[1] == 'x' || data[1] == 'X') && data[2]) return parseInteger(data + 2, 16, value);
        // strtod would take hex floats, infinities and NaNs, which Luau's literals are not.
        for (char c : text)
            if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return false;
        char* end = nullptr;
        value = std::strtod(data, &end);
        return *end == 0;
    }

    static bool parseInteger(const char* data, int base, double& value) {
        if (*data == '-' || *data == '+' || *data == ' ') return false;
        char* end = nullptr;
        errno = 0;
        unsigned long long v = std::strtoull(data, &end, base);
        if (*end != 0) return false;
        value = double(v);  // an overflow saturates, as in Luau
        return true;
    }

    std::string_view decodeString(const Lexeme& l) {
        if (l.type == Lexeme::RawString) return fixupMultilineString(l.data);
        if (!decodeQuotedString(l.data, scratch_)) return std::string_view(nullptr, 0);
        return scratch_.empty() ? std::string_view("", 0) : arena_.copyString(scratch_);
    }

    // Long strings drop their first newline, and any newline sequence reads as "\n".
    std::string_view fixupMultilineString(std::string_view raw) {
        std::size_t i = 0;
        if (!raw.empty() && (raw[0] == '\n' || raw[0] == '\r')) {
            i = 1;
            if (raw.size() > 1 && (raw[1] == '\n' || raw[1] == '\r') && raw[1] != raw[0]) i = 2;
        }
        if (raw.find('\r', i) == std::string_view::npos) return arena_.copyString(raw.substr(i));
        scratch_.clear();
        for (; i < raw.size(); ++i) {
            char c = raw[i];
            if (c == '\r' || c == '\n') {
                if (i + 1 < raw.size() && (raw[i + 1] == '\r' || raw[i + 1] == '\n') && raw[i + 1] != c) ++i;
                scratch_ += '\n';
            } else {
                scratch_ += c;
            }
        }
        return arena_.copyString(scratch_);
    }

    [[gnu::noinline]] AstExpr* parseString() {
        const Lexeme& l = lexer_.current();
        Location loc = l.location;
        auto quote = l.type == Lexeme::RawString ? AstExprConstantString::Quote::Raw
                     : l.type == Lexeme::InterpStringSimple ? AstExprConstantString::Quote::Interpolated
                                                            : AstExprConstantString::Quote::Quoted;
        std::string_view value = decodeString(l);
        if (!value.data()) {
            if (l.type == Lexeme::InterpStringSimple)
                report(loc, "Interpolated string literal contains malformed escape sequence");
            report(loc, "String literal contains malformed escape sequence");
        }
        lexer_.next();
        return arena_.make<AstExprConstantString>(loc, value, quote);
    }

    [[gnu::noinline]] AstExpr* parseInterpString() {
        std::vector<std::string_view> strings;
        std::vector<AstExpr*> expressions;
        Location startLocation = lexer_.current().location;
        Location endLocation;
        while (true) {
            Lexeme current = lexer_.current();
            endLocation = current.location;
            std::string_view piece = decodeString(current);
            if (!piece.data())
                report(Location{startLocation.begin, endLocation.end},
                       "Interpolated string literal contains malformed escape sequence");
            strings.push_back(piece);
            lexer_.next();
            if (current.type == Lexeme::InterpStringEnd || current.type == Lexeme::InterpStringSimple) break;
            switch (lexer_.current().type) {
            case Lexeme::InterpStringMid:
            case Lexeme::InterpStringEnd:
                report(endLocation, "Malformed interpolated string, expected expression inside '{{}}'");
            case Lexeme::BrokenString:
                report(endLocation, "Malformed interpolated string; did you forget to add a '`'?");
            default: expressions.push_back(parseExpr());
            }
            switch (lexer_.current().type) {
            case Lexeme::InterpStringBegin:
            case Lexeme::InterpStringMid:
            case Lexeme::InterpStringEnd: break;
            case Lexeme::BrokenInterpDoubleBrace:
                report(endLocation, "Double braces are not permitted within interpolated strings; did you mean '\\{{'?");
            case Lexeme::BrokenString:
                report(endLocation, "Malformed interpolated string; did you forget to add a '}}'?");
            default:
                report(endLocation, "Malformed interpolated string, got {}", lexer_.current().toString());
            }
        }
        return arena_.make<AstExprInterpString>(Location{startLocation.begin, endLocation.end},
                                                copyArray(arena_, strings), copyArray(arena_, expressions));
    }

    // ---- types (kept as ranges with their outer form; nothing downstream reads their structure)

    AstType* makeType(Position begin, AstType::Form form, AstName name = {}) {
        return arena_.make<AstType>(Location{begin, lexer_.previousLocation().end}, form, name);
    }

    AstTypePack* makePack(Position begin) {
        return arena_.make<AstTypePack>(Location{begin, lexer_.previousLocation().end});
    }

    bool shouldParseTypePack() {
        if (lexer_.current().type == Lexeme::Dot3) return true;
        return lexer_.current().type == Lexeme::Name && lexer_.lookahead().type == Lexeme::Dot3;
    }

    [[gnu::noinline]] AstType* parseType() {
        unsigned saved = recursion_;
        Position begin = lexer_.current().location.begin;
        if (lexer_.current().type == Lexeme::Type('|') || lexer_.current().type == Lexeme::Type('&')) lexer_.next();
        AstType* type = parseSimpleType(false).first;
        type = parseTypeSuffix(type, begin);
        recursion_ = saved;
        return type;
    }

    AstType* parseTypeSuffix(AstType* type, Position begin) {
        bool isUnion = false, isIntersection = false, hasOptional = false;
        unsigned parts = 1;
        incrementRecursionCounter("type annotation");
        while (true) {
            Lexeme::Type t = lexer_.current().type;
            if (t == Lexeme::Type('|')) {
                lexer_.next();
                unsigned saved = recursion_;
                parseSimpleType(false);
                recursion_ = saved;
                isUnion = true;
            } else if (t == Lexeme::Type('?')) {
                lexer_.next();
                isUnion = true;
                hasOptional = true;
            } else if (t == Lexeme::Type('&')) {
                lexer_.next();
                unsigned saved = recursion_;
                parseSimpleType(false);
                recursion_ = saved;
                isIntersection = true;
            } else if (t == Lexeme::Dot3) {
                report(lexer_.current().location, "Unexpected '...' after type annotation");
            } else {
                break;
            }
            if (++parts > kTypeLengthLimit + (hasOptional ? 1 : 0))
                report(lexer_.previousLocation(),
                       "Exceeded allowed type length; simplify your type annotation to make the code compile");
        }
        if (isUnion && isIntersection)
            report(Location{begin, lexer_.previousLocation().end},
                   "Mixing union and intersection types is not allowed; consider wrapping in parentheses.");
        if (isUnion) return makeType(begin, hasOptional && parts == 2 ? AstType::Form::Optional : AstType::Form::Union);
        if (isIntersection) return makeType(begin, AstType::Form::Intersection);
        return type;
    }

    // A type, or (when allowPack) a parenthesized type pack, which gives a null type.
    std::pair<AstType*, AstTypePack*> parseSimpleType(bool allowPack) {
        incrementRecursionCounter("type annotation");
        Location start = lexer_.current().location;
        const Lexeme& l = lexer_.current();
        switch (int(l.type)) {
        case Lexeme::ReservedNil:
        case Lexeme::ReservedTrue:
        case Lexeme::ReservedFalse:
            lexer_.next();
            return {makeType(start.begin, AstType::Form::Singleton), nullptr};
        case Lexeme::RawString:
        case Lexeme::QuotedString:
            if (!decodeString(l).data()) report(start, "String literal contains malformed escape sequence");
            lexer_.next();
            return {makeType(start.begin, AstType::Form::Singleton), nullptr};
        case Lexeme::InterpStringBegin:
        case Lexeme::InterpStringSimple: report(start, "Interpolated string literals cannot be used as types");
        case Lexeme::BrokenString: report(start, "Malformed string; did you forget to finish it?");
        case Lexeme::Name: {
            Binding name = parseName("type name");
            if (lexer_.current().type == Lexeme::Type('.')) {
                Position point = lexer_.current().location.begin;
                lexer_.next();
                name = parseIndexName(nullptr, point);
            } else if (lexer_.current().type == Lexeme::Dot3) {
                report(lexer_.current().location,
                       "Unexpected '...' after type name; type pack is not allowed in this context");
            } else if (name.name == name_typeof_) {
                MatchLexeme typeofBegin(lexer_.current());
                expectAndConsume('(', "typeof type");
                parseExpr();
                expectMatchAndConsume(')', typeofBegin);
                return {makeType(start.begin, AstType::Form::Typeof), nullptr};
            }
            if (lexer_.current().type == Lexeme::Type('<')) parseTypeParams();
            return {makeType(start.begin, AstType::Form::Reference, name.name), nullptr};
        }
        case '{': return {parseTableType(), nullptr};
        case '(':
        case '<': return parseFunctionType(allowPack);
        case Lexeme::ReservedFunction:
            report(start,
                   "Using 'function' as a type annotation is not supported, consider replacing with a function type "
                   "annotation e.g. '(...any) -> ...any'");
        case Lexeme::Attribute:
            parseAttributes();
            return parseFunctionType(allowPack);
        default:
            report(Location{lexer_.previousLocation().end, start.end}, "Expected type, got {}",
                   lexer_.current().toString());
        }
    }

    void parseTypeParams() {
        MatchLexeme begin(lexer_.current());
        lexer_.next();  // <
        bool any = false;
        while (true) {
            if (shouldParseTypePack()) {
                parseTypePack();
            } else if (lexer_.current().type == Lexeme::Type('(')) {
                Position b = lexer_.current().location.begin;
                auto [type, pack] = parseFunctionType(true);
                if (!pack) parseTypeSuffix(type, b);
            } else if (lexer_.current().type == Lexeme::Type('>') && !any) {
                break;
            } else {
                parseType();
            }
            any = true;
            if (lexer_.current().type != Lexeme::Type(',')) break;
            lexer_.next();
        }
        expectMatchAndConsume('>', begin);
    }

    AstTypePack* parseTypePack() {
        Position begin = lexer_.current().location.begin;
        if (lexer_.current().type == Lexeme::Dot3) {
            lexer_.next();
            parseType();
            return makePack(begin);
        }
        // Name...
        lexer_.next();
        lexer_.next();
        return makePack(begin);
    }

    AstTypePack* parseVariadicArgumentTypePack() {
        Position begin = lexer_.current().location.begin;
        if (lexer_.current().type == Lexeme::Name && lexer_.lookahead().type == Lexeme::Dot3) {
            lexer_.next();
            lexer_.next();
            return makePack(begin);
        }
        parseType();
        return makePack(begin);
    }

    AstType* parseTableType() {
        incrementRecursionCounter("type annotation");
        Position start = lexer_.current().location.begin;
        MatchLexeme matchBrace(lexer_.current());
        expectAndConsume('{', "table type");
        bool hasIndexer = false, hasProps = false;
        while (lexer_.current().type != Lexeme::Type('}')) {
            if (lexer_.current().type == Lexeme::Name &&
                (lexer_.current().name == name_read_ || lexer_.current().name == name_write_)) {
                Lexeme::Type next = lexer_.lookahead().type;
                if (next == Lexeme::Name || next == Lexeme::Type('[')) lexer_.next();
            }
            if (lexer_.current().type == Lexeme::Type('[')) {
                MatchLexeme matchBracket(lexer_.current());
                lexer_.next();
                Lexeme::Type t = lexer_.current().type;
                if ((t == Lexeme::RawString || t == Lexeme::QuotedString) && lexer_.lookahead().type == Lexeme::Type(']')) {
                    lexer_.next();
                    expectMatchAndConsume(']', matchBracket);
                    expectAndConsume(':', "table field");
                    parseType();
                    hasProps = true;
                } else {
                    if (hasIndexer) report(lexer_.current().location, "Cannot have more than one table indexer");
                    parseType();
                    expectMatchAndConsume(']', matchBracket);
                    expectAndConsume(':', "table field");
                    parseType();
                    hasIndexer = true;
                }
            } else if (!hasProps && !hasIndexer &&
                       !(lexer_.current().type == Lexeme::Name && lexer_.lookahead().type == Lexeme::Type(':'))) {
                parseType();  // {T}: an array of T
                hasIndexer = true;
                break;
            } else {
                parseName("table field");
                expectAndConsume(':', "table field");
                parseType();
                hasProps = true;
            }
            Lexeme::Type t = lexer_.current().type;
            if (t == Lexeme::Type(',') || t == Lexeme::Type(';')) lexer_.next();
            else if (t != Lexeme::Type('}')) break;
        }
        expectMatchAndConsume('}', matchBrace);
        return makeType(start, AstType::Form::Table);
    }

    std::pair<AstType*, AstTypePack*> parseFunctionType(bool allowPack) {
        incrementRecursionCounter("type annotation");
        Position start = lexer_.current().location.begin;
        bool forceFunctionType = lexer_.current().type == Lexeme::Type('<');
        AstArray<AstGenericName> generics = parseGenericTypeList(false);
        MatchLexeme parameterStart(lexer_.current());
        expectAndConsume('(', "function parameters");
        unsigned params = 0;
        bool names = false;
        AstTypePack* vararg = nullptr;
        if (lexer_.current().type != Lexeme::Type(')')) vararg = parseTypeList(params, names);
        expectMatchAndConsume(')', parameterStart);
        if (names) forceFunctionType = true;
        Lexeme::Type t = lexer_.current().type;
        bool returnTypeIntroducer = t == Lexeme::SkinnyArrow || t == Lexeme::Type(':');
        if (params == 1 && !vararg && !forceFunctionType && !returnTypeIntroducer) {
            if (allowPack) return {nullptr, makePack(start)};
            return {makeType(start, AstType::Form::Group), nullptr};
        }
        if (!forceFunctionType && !returnTypeIntroducer && allowPack) return {nullptr, makePack(start)};
        return {parseFunctionTypeTail(start, parameterStart, !generics.empty() || params > 0 || vararg), nullptr};
    }

    AstType* parseFunctionTypeTail(Position start, const MatchLexeme& begin, bool hasParams) {
        incrementRecursionCounter("type annotation");
        if (lexer_.current().type != Lexeme::SkinnyArrow && !hasParams)
            report(Location{begin.position, lexer_.previousLocation().end},
                   "Expected '->' after '()' when parsing function type; did you mean 'nil'?");
        if (lexer_.current().type == Lexeme::Type(':'))
            report(lexer_.current().location,
                   "Return types in function type annotations are written after '->' instead of ':'");
        expectAndConsume(Lexeme::SkinnyArrow, "function type");
        parseReturnType();
        return makeType(start, AstType::Form::Function);
    }

    // A comma-separated type list inside parentheses; returns the trailing pack if there is one.
    AstTypePack* parseTypeList(unsigned& count, bool& names) {
        while (true) {
            if (shouldParseTypePack()) return parseTypePack();
            if (lexer_.current().type == Lexeme::Name && lexer_.lookahead().type == Lexeme::Type(':')) {
                lexer_.next();
                expectAndConsume(':', "function parameter");
                names = true;
            }
            parseType();
            ++count;
            if (lexer_.current().type != Lexeme::Type(',')) break;
            lexer_.next();
            if (lexer_.current().type == Lexeme::Type(')'))
                report(lexer_.current().location, "Expected type after ',' but got ')' instead");
        }
        return nullptr;
    }

    AstTypePack* parseReturnType() {
        incrementRecursionCounter("type annotation");
        Position start = lexer_.current().location.begin;
        if (lexer_.current().type != Lexeme::Type('(')) {
            if (shouldParseTypePack()) return parseTypePack();
            parseType();
            return makePack(start);
        }
        MatchLexeme begin(lexer_.current());
        lexer_.next();
        Position innerBegin = lexer_.current().location.begin;
        unsigned count = 0;
        bool names = false;
        AstTypePack* vararg = nullptr;
        if (lexer_.current().type != Lexeme::Type(')')) vararg = parseTypeList(count, names);
        expectMatchAndConsume(')', begin);
        if (lexer_.current().type != Lexeme::SkinnyArrow && !names) {
            // `(A)` may go on as a union or intersection
            if (count == 1 && !vararg) parseTypeSuffix(makeType(innerBegin, AstType::Form::Group), innerBegin);
            return makePack(start);
        }
        parseFunctionTypeTail(start, begin, count > 0 || vararg);
        return makePack(start);
    }

    AstTypePack* parseOptionalReturnType() {
        Lexeme::Type t = lexer_.current().type;
        if (t != Lexeme::Type(':') && t != Lexeme::SkinnyArrow) return nullptr;
        if (t == Lexeme::SkinnyArrow)
            report(lexer_.current().location, "Function return type annotations are written after ':' instead of '->'");
        lexer_.next();
        unsigned saved = recursion_;
        AstTypePack* result = parseReturnType();
        if (lexer_.current().type == Lexeme::Type(','))
            report(lexer_.current().location,
                   "Expected a statement, got ','; did you mean to use parentheses for the return type annotation?");
        recursion_ = saved;
        return result;
    }

    AstArray<AstGenericName> parseGenericTypeList(bool withDefaultValues) {
        if (lexer_.current().type != Lexeme::Type('<')) return {};
        MatchLexeme begin(lexer_.current());
        lexer_.next();
        std::vector<AstGenericName> names;
        bool seenPack = false, seenDefault = false;
        while (true) {
            Binding name = parseName(nullptr);
            AstGenericName g{name.name, name.location, false};
            if (lexer_.current().type == Lexeme::Dot3 || seenPack) {
                seenPack = true;
                g.pack = true;
                if (lexer_.current().type != Lexeme::Dot3)
                    report(lexer_.current().location, "Generic types come before generic type packs");
                lexer_.next();
                if (withDefaultValues && lexer_.current().type == Lexeme::Type('=')) {
                    seenDefault = true;
                    lexer_.next();
                    if (shouldParseTypePack()) {
                        parseTypePack();
                    } else {
                        Position b = lexer_.current().location.begin;
                        auto [type, pack] = parseSimpleType(true);
                        if (type) report(Location{b, lexer_.previousLocation().end}, "Expected type pack after '=', got type");
                    }
                } else if (seenDefault) {
                    report(lexer_.current().location, "Expected default type pack after type pack name");
                }
            } else {
                if (withDefaultValues && lexer_.current().type == Lexeme::Type('=')) {
                    seenDefault = true;
                    lexer_.next();
                    parseType();
                } else if (seenDefault) {
                    report(lexer_.current().location, "Expected default type after type name");
                }
            }
            names.push_back(g);
            if (lexer_.current().type != Lexeme::Type(',')) break;
            lexer_.next();
            if (lexer_.current().type == Lexeme::Type('>'))
                report(lexer_.current().location, "Expected type after ',' but got '>' instead");
        }
        expectMatchAndConsume('>', begin);
        return copyArray(arena_, names);
    }

    Arena& arena_;
    NameTable names_;
    Lexer lexer_;
    std::vector<Function> functions_;
    std::vector<AstLocal*> locals_;
    std::vector<AstStat*> top_level_;
    std::vector<AstStat*> stats_;
    std::vector<AstExpr*> exprs_;
    std::string scratch_;
    unsigned recursion_ = 0;
    MatchLexeme end_mismatch_suspect_;
    AstName name_self_, name_type_, name_export_, name_continue_, name_typeof_, name_read_, name_write_;
    AstName name_declare_, name_class_, name_extends_;
    ParseOptions options_;
};

}  // namespace

ParseResult parseChunk(std::string_view source, Arena& arena, const ParseOptions& options) {
    Parser parser(source, arena, options);
    return parser.run();
}

}  // namespace luau
