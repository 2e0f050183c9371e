// Luau lexer: turns source bytes into lexemes with 0-based line and column positions (columns in
// bytes), as Luau reports them. Strings keep their raw bytes; escapes are decoded by
// `decodeQuotedString` when the parser takes the string, so a bad escape is reported where the
// string stands. Comments are skipped. Names are interned in a `NameTable`, so equal names share
// one entry and the parser resolves locals without hashing again.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace luau {

class Arena;
struct AstLocal;

struct Position {
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    friend bool operator==(Position a, Position b) { return a.line == b.line && a.column == b.column; }
    friend bool operator<(Position a, Position b) {
        return a.line < b.line || (a.line == b.line && a.column < b.column);
    }
};

struct Location {
    Position begin;
    Position end;
    friend bool operator==(const Location& a, const Location& b) { return a.begin == b.begin && a.end == b.end; }
};

// One interned name. `local` is the parser's scratch slot: the innermost local of this name in scope.
struct NameEntry {
    std::string_view text;
    mutable AstLocal* local = nullptr;
    std::uint16_t reserved = 0;  // the Lexeme::Type of a reserved word, else 0
};

// A name as the AST holds it: null or an interned entry, so names compare by pointer.
struct AstName {
    const NameEntry* entry = nullptr;
    std::string_view text() const { return entry ? entry->text : std::string_view{}; }
    bool operator==(std::string_view s) const { return entry && entry->text == s; }
    friend bool operator==(AstName a, AstName b) { return a.entry == b.entry; }
    explicit operator bool() const { return entry != nullptr; }
};

class NameTable {
public:
    explicit NameTable(Arena& arena);
    AstName intern(std::string_view text);
    // Looks a name up without adding it; null when it was never interned.
    AstName find(std::string_view text) const;

private:
    void grow();
    Arena& arena_;
    std::vector<NameEntry*> slots_;
    std::size_t count_ = 0;
};

struct Lexeme {
    enum Type : std::uint16_t {
        Eof = 0,
        // 1..255: the character itself
        Char_END = 256,
        Equal,
        LessEqual,
        GreaterEqual,
        NotEqual,
        Dot2,
        Dot3,
        SkinnyArrow,
        DoubleColon,
        FloorDiv,
        InterpStringBegin,
        InterpStringMid,
        InterpStringEnd,
        InterpStringSimple,  // an interpolated string without any {}
        AddAssign,
        SubAssign,
        MulAssign,
        DivAssign,
        FloorDivAssign,
        ModAssign,
        PowAssign,
        ConcatAssign,
        RawString,     // [[...]]
        QuotedString,  // "..." or '...'
        Number,
        Name,
        Attribute,  // @name
        BrokenString,
        BrokenComment,
        BrokenInterpDoubleBrace,
        Reserved_BEGIN,
        ReservedAnd = Reserved_BEGIN,
        ReservedBreak,
        ReservedDo,
        ReservedElse,
        ReservedElseif,
        ReservedEnd,
        ReservedFalse,
        ReservedFor,
        ReservedFunction,
        ReservedIf,
        ReservedIn,
        ReservedLocal,
        ReservedNil,
        ReservedNot,
        ReservedOr,
        ReservedRepeat,
        ReservedReturn,
        ReservedThen,
        ReservedTrue,
        ReservedUntil,
        ReservedWhile,
        Reserved_END
    };

    Type type = Eof;
    Location location;
    std::string_view data;  // raw text: a string's body (no quotes), a number, a name, an attribute's name
    AstName name;           // Name and Attribute lexemes

    Lexeme() = default;
    Lexeme(Location loc, Type t) : type(t), location(loc) {}
    // Luau's rendering in messages: "'end'", "<eof>", "identifier", "'x'", "\"text\""...
    std::string toString() const;
};

class Lexer {
public:
    Lexer(std::string_view source, NameTable& names);

    const Lexeme& current() const { return current_; }
    const Lexeme& next();           // advances, skipping comments
    Lexeme lookahead();             // the lexeme after current, without advancing
    Location previousLocation() const { return previous_location_; }

private:
    Lexeme readNext();
    Lexeme readString(Position start);
    Lexeme readLongString(Position start, int sep, Lexeme::Type ok, Lexeme::Type broken);
    Lexeme readNumber(Position start, std::size_t startOffset);
    Lexeme readName(Position start);
    Lexeme readInterpolatedStringBegin(Position start);
    Lexeme readInterpolatedStringSection(Position start, Lexeme::Type formatType, Lexeme::Type endType);
    int skipLongSeparator();  // at '[' or ']': the level of [==[ or -1
    void consume();
    char peek(std::size_t k = 0) const { return offset_ + k < source_.size() ? source_[offset_ + k] : '\0'; }
    Position position() const { return {line_, std::uint32_t(offset_ - line_offset_)}; }

    enum class Brace : std::uint8_t { Normal, InterpolatedString };

    std::string_view source_;
    NameTable& names_;
    std::size_t offset_ = 0;
    std::uint32_t line_ = 0;
    std::size_t line_offset_ = 0;
    Lexeme current_;
    std::string_view last_data_;
    Location previous_location_;
    std::vector<Brace> braces_;
};

// Decodes the escapes of a quoted string's or interpolated section's body into `out`; false on a
// malformed escape. Luau's escapes: \a \b \f \n \r \t \v \\ \" \' \` \{ \<newline> \z \xXX \ddd \u{X...}.
bool decodeQuotedString(std::string_view raw, std::string& out);

}  // namespace luau
