#include "luau/frontend/lexer.h"

#include <cstdlib>

#include <fmt/format.h>

#include "luau/frontend/ast.h"

namespace luau {

namespace {

constexpr const char* kReserved[] = {"and",   "break", "do",  "else",  "elseif", "end",    "false",
                                     "for",   "function", "if", "in",  "local", "nil",    "not",
                                     "or",    "repeat", "return", "then", "true", "until", "while"};

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::uint64_t hashName(std::string_view s) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

}  // namespace

// ---- Arena (kept here so the lexer's name table and the tree share one translation unit's code)

struct Arena::Block {
    Block* next;
    std::size_t size;
};

namespace {

constexpr std::size_t kArenaBlock = 256 * 1024;
constexpr int kPooledBlocks = 16;

// Blocks of finished trees, kept for the next parse on this thread: a fresh page costs far more
// than the work done in it, and scripts are compiled one after another.
struct BlockPool {
    Arena::Block* head = nullptr;
    int count = 0;
    ~BlockPool() {
        while (head) {
            Arena::Block* next = head->next;
            std::free(head);
            head = next;
        }
    }
};
thread_local BlockPool block_pool;

}  // namespace

Arena::~Arena() {
    while (head_) {
        Block* next = head_->next;
        if (head_->size == kArenaBlock && block_pool.count < kPooledBlocks) {
            head_->next = block_pool.head;
            block_pool.head = head_;
            ++block_pool.count;
        } else {
            std::free(head_);
        }
        head_ = next;
    }
}

void* Arena::allocate(std::size_t size, std::size_t align) {
    auto aligned = [&](char* p) {
        return reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(p) + align - 1) & ~(std::uintptr_t(align) - 1));
    };
    char* p = cursor_ ? aligned(cursor_) : nullptr;
    if (!p || p + size > limit_) {
        std::size_t need = sizeof(Block) + size + align;
        Block* block;
        if (need <= kArenaBlock && block_pool.head) {
            block = block_pool.head;
            block_pool.head = block->next;
            --block_pool.count;
        } else {
            std::size_t blockSize = need > kArenaBlock ? need : kArenaBlock;
            block = static_cast<Block*>(std::malloc(blockSize));
            if (!block) throw std::bad_alloc();
            block->size = blockSize;
        }
        block->next = head_;
        head_ = block;
        cursor_ = reinterpret_cast<char*>(block) + sizeof(Block);
        limit_ = reinterpret_cast<char*>(block) + block->size;
        p = aligned(cursor_);
    }
    cursor_ = p + size;
    return p;
}

std::string_view Arena::copyString(std::string_view s) {
    if (s.empty()) return std::string_view("", 0);  // non-null: an empty string is not a missing one
    char* p = static_cast<char*>(allocate(s.size(), 1));
    std::memcpy(p, s.data(), s.size());
    return {p, s.size()};
}

// ---- NameTable

NameTable::NameTable(Arena& arena) : arena_(arena), slots_(256, nullptr) {
    for (int i = 0; i < int(std::size(kReserved)); ++i) {
        AstName n = intern(kReserved[i]);
        const_cast<NameEntry*>(n.entry)->reserved = std::uint16_t(Lexeme::Reserved_BEGIN + i);
    }
}

AstName NameTable::find(std::string_view text) const {
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hashName(text) & mask;; i = (i + 1) & mask) {
        NameEntry* e = slots_[i];
        if (!e) return {};
        if (e->text == text) return {e};
    }
}

AstName NameTable::intern(std::string_view text) {
    std::size_t mask = slots_.size() - 1;
    std::size_t i = hashName(text) & mask;
    for (;; i = (i + 1) & mask) {
        NameEntry* e = slots_[i];
        if (!e) break;
        if (e->text == text) return {e};
    }
    NameEntry* e = arena_.make<NameEntry>();
    e->text = arena_.copyString(text);
    slots_[i] = e;
    if (++count_ * 2 > slots_.size()) grow();
    return {e};
}

void NameTable::grow() {
    std::vector<NameEntry*> old(slots_.size() * 2, nullptr);
    old.swap(slots_);
    std::size_t mask = slots_.size() - 1;
    for (NameEntry* e : old) {
        if (!e) continue;
        std::size_t i = hashName(e->text) & mask;
        while (slots_[i]) i = (i + 1) & mask;
        slots_[i] = e;
    }
}

// ---- Lexeme

std::string Lexeme::toString() const {
    auto quoted = [&](const char* fmtText) { return fmt::format(fmt::runtime(fmtText), data); };
    switch (type) {
    case Eof: return "<eof>";
    case Equal: return "'=='";
    case LessEqual: return "'<='";
    case GreaterEqual: return "'>='";
    case NotEqual: return "'~='";
    case Dot2: return "'..'";
    case Dot3: return "'...'";
    case SkinnyArrow: return "'->'";
    case DoubleColon: return "'::'";
    case FloorDiv: return "'//'";
    case AddAssign: return "'+='";
    case SubAssign: return "'-='";
    case MulAssign: return "'*='";
    case DivAssign: return "'/='";
    case FloorDivAssign: return "'//='";
    case ModAssign: return "'%='";
    case PowAssign: return "'^='";
    case ConcatAssign: return "'..='";
    case RawString:
    case QuotedString: return data.data() ? quoted("\"{}\"") : "string";
    case InterpStringBegin: return data.data() ? quoted("`{}{{") : "the beginning of an interpolated string";
    case InterpStringMid: return data.data() ? quoted("}}{}{{") : "the middle of an interpolated string";
    case InterpStringEnd: return data.data() ? quoted("}}{}`") : "the end of an interpolated string";
    case InterpStringSimple: return data.data() ? quoted("`{}`") : "interpolated string";
    case Number: return data.data() ? quoted("'{}'") : "number";
    case Name: return name ? fmt::format("'{}'", name.text()) : "identifier";
    case Attribute: return name ? fmt::format("'@{}'", name.text()) : "attribute";
    case BrokenString: return "malformed string";
    case BrokenComment: return "unfinished comment";
    case BrokenInterpDoubleBrace: return "'{{', which is invalid (did you mean '\\{'?)";
    default:
        if (type < Char_END) return fmt::format("'{}'", char(type));
        if (type >= Reserved_BEGIN && type < Reserved_END) return fmt::format("'{}'", kReserved[type - Reserved_BEGIN]);
        return "<unknown>";
    }
}

// ---- Lexer

Lexer::Lexer(std::string_view source, NameTable& names) : source_(source), names_(names) {
    // A UTF-8 byte order mark, as some Windows editors write, is not part of the script.
    if (source_.substr(0, 3) == "\xEF\xBB\xBF") offset_ = line_offset_ = 3;
    // Luau skips a first line starting with '#' (a shebang).
    if (offset_ < source_.size() && source_[offset_] == '#') {
        while (offset_ < source_.size() && source_[offset_] != '\n') ++offset_;
    }
}

void Lexer::consume() {
    if (source_[offset_] == '\n') {
        ++line_;
        line_offset_ = offset_ + 1;
    }
    ++offset_;
}

const Lexeme& Lexer::next() {
    previous_location_ = current_.location;
    do {
        current_ = readNext();
    } while (current_.type == Lexeme::Char_END);  // Char_END marks a comment that was skipped
    return current_;
}

Lexeme Lexer::lookahead() {
    std::size_t offset = offset_, lineOffset = line_offset_;
    std::uint32_t line = line_;
    // One lexeme pushes or pops at most one brace: keeping the innermost spares a copy of them all.
    std::size_t braceCount = braces_.size();
    Brace innermost = braceCount ? braces_.back() : Brace::Normal;
    Lexeme saved = current_;
    Location savedPrevious = previous_location_;
    next();
    Lexeme result = current_;
    offset_ = offset;
    line_offset_ = lineOffset;
    line_ = line;
    braces_.resize(braceCount);
    if (braceCount) braces_.back() = innermost;
    current_ = saved;
    previous_location_ = savedPrevious;
    return result;
}

int Lexer::skipLongSeparator() {
    char start = peek();
    consume();
    int count = 0;
    while (peek() == '=') {
        consume();
        ++count;
    }
    return peek() == start ? count : -count - 1;
}

Lexeme Lexer::readLongString(Position start, int sep, Lexeme::Type ok, Lexeme::Type broken) {
    consume();  // the second '['
    std::size_t dataStart = offset_;
    while (offset_ < source_.size()) {
        if (peek() == ']') {
            std::size_t end = offset_;
            if (skipLongSeparator() == sep) {
                consume();
                Lexeme l(Location{start, position()}, ok);
                l.data = source_.substr(dataStart, end - dataStart);
                return l;
            }
        } else {
            consume();
        }
    }
    return Lexeme(Location{start, position()}, broken);
}

Lexeme Lexer::readString(Position start) {
    char delimiter = peek();
    consume();
    std::size_t dataStart = offset_;
    while (peek() != delimiter) {
        if (offset_ >= source_.size()) return Lexeme(Location{start, position()}, Lexeme::BrokenString);
        switch (peek()) {
        case '\r':
        case '\n': return Lexeme(Location{start, position()}, Lexeme::BrokenString);
        case '\\':
            consume();
            if (offset_ >= source_.size()) break;
            if (peek() == '\r') {
                consume();
                if (peek() == '\n') consume();
            } else if (peek() == 'z') {
                consume();
                while (offset_ < source_.size() && isSpace(peek())) consume();
            } else {
                consume();
            }
            break;
        default: consume();
        }
    }
    Lexeme l(Location{start, position()}, Lexeme::QuotedString);
    l.data = source_.substr(dataStart, offset_ - dataStart);
    consume();
    l.location.end = position();
    return l;
}

Lexeme Lexer::readInterpolatedStringSection(Position start, Lexeme::Type formatType, Lexeme::Type endType) {
    std::size_t dataStart = offset_;
    while (peek() != '`') {
        if (offset_ >= source_.size()) return Lexeme(Location{start, position()}, Lexeme::BrokenString);
        switch (peek()) {
        case '\r':
        case '\n': return Lexeme(Location{start, position()}, Lexeme::BrokenString);
        case '\\':
            // \u{...} would otherwise be taken for an expression's brace
            if (peek(1) == 'u' && peek(2) == '{') {
                consume();
                consume();
                consume();
                break;
            }
            consume();
            if (offset_ >= source_.size()) break;
            if (peek() == '\r') {
                consume();
                if (peek() == '\n') consume();
            } else if (peek() == 'z') {
                consume();
                while (offset_ < source_.size() && isSpace(peek())) consume();
            } else {
                consume();
            }
            break;
        case '{': {
            braces_.push_back(Brace::InterpolatedString);
            if (peek(1) == '{') {
                Lexeme broken(Location{start, position()}, Lexeme::BrokenInterpDoubleBrace);
                broken.data = source_.substr(dataStart, offset_ - dataStart);
                consume();
                consume();
                return broken;
            }
            Lexeme l(Location{start, position()}, formatType);
            l.data = source_.substr(dataStart, offset_ - dataStart);
            consume();
            l.location.end = position();
            return l;
        }
        default: consume();
        }
    }
    Lexeme l(Location{start, position()}, endType);
    l.data = source_.substr(dataStart, offset_ - dataStart);
    consume();
    l.location.end = position();
    return l;
}

Lexeme Lexer::readNumber(Position start, std::size_t startOffset) {
    // Only the number-like pattern is skipped here; the parser converts and checks it.
    do consume();
    while (isDigit(peek()) || peek() == '.' || peek() == '_');
    if (peek() == 'e' || peek() == 'E') {
        consume();
        if (peek() == '+' || peek() == '-') consume();
    }
    while (isAlpha(peek()) || isDigit(peek())) consume();
    Lexeme l(Location{start, position()}, Lexeme::Number);
    l.data = source_.substr(startOffset, offset_ - startOffset);
    return l;
}

Lexeme Lexer::readName(Position start) {
    std::size_t begin = offset_;
    while (isAlpha(peek()) || isDigit(peek())) ++offset_;  // names never hold a newline
    std::string_view text = source_.substr(begin, offset_ - begin);
    AstName name = names_.intern(text);
    Location loc{start, position()};
    if (name.entry->reserved) return Lexeme(loc, Lexeme::Type(name.entry->reserved));
    Lexeme l(loc, Lexeme::Name);
    l.data = name.text();
    l.name = name;
    return l;
}

Lexeme Lexer::readNext() {
    while (offset_ < source_.size() && isSpace(source_[offset_])) consume();
    Position start = position();
    if (offset_ >= source_.size()) return Lexeme(Location{start, start}, Lexeme::Eof);
    auto single = [&](Lexeme::Type t, int length) {
        for (int i = 0; i < length; ++i) consume();
        return Lexeme(Location{start, position()}, t);
    };
    char c = peek();
    switch (c) {
    case '-': {
        if (peek(1) == '>') return single(Lexeme::SkinnyArrow, 2);
        if (peek(1) == '=') return single(Lexeme::SubAssign, 2);
        if (peek(1) != '-') return single(Lexeme::Type('-'), 1);
        consume();
        consume();
        if (peek() == '[') {
            int sep = skipLongSeparator();
            if (sep >= 0) {
                Lexeme l = readLongString(start, sep, Lexeme::Char_END, Lexeme::BrokenComment);
                return l;
            }
        }
        while (offset_ < source_.size() && peek() != '\n') consume();
        return Lexeme(Location{start, position()}, Lexeme::Char_END);
    }
    case '[': {
        int sep = skipLongSeparator();
        if (sep >= 0) return readLongString(start, sep, Lexeme::RawString, Lexeme::BrokenString);
        if (sep == -1) return Lexeme(Location{start, position()}, Lexeme::Type('['));
        return Lexeme(Location{start, position()}, Lexeme::BrokenString);
    }
    case '{':
        braces_.push_back(Brace::Normal);
        return single(Lexeme::Type('{'), 1);
    case '}':
        if (braces_.empty()) return single(Lexeme::Type('}'), 1);
        if (braces_.back() == Brace::InterpolatedString) {
            braces_.pop_back();
            consume();
            return readInterpolatedStringSection(start, Lexeme::InterpStringMid, Lexeme::InterpStringEnd);
        }
        braces_.pop_back();
        return single(Lexeme::Type('}'), 1);
    case '=': return peek(1) == '=' ? single(Lexeme::Equal, 2) : single(Lexeme::Type('='), 1);
    case '<': return peek(1) == '=' ? single(Lexeme::LessEqual, 2) : single(Lexeme::Type('<'), 1);
    case '>': return peek(1) == '=' ? single(Lexeme::GreaterEqual, 2) : single(Lexeme::Type('>'), 1);
    case '~': return peek(1) == '=' ? single(Lexeme::NotEqual, 2) : single(Lexeme::Type('~'), 1);
    case '"':
    case '\'': return readString(start);
    case '`':
        consume();
        return readInterpolatedStringSection(start, Lexeme::InterpStringBegin, Lexeme::InterpStringSimple);
    case '.':
        if (peek(1) == '.') {
            if (peek(2) == '.') return single(Lexeme::Dot3, 3);
            if (peek(2) == '=') return single(Lexeme::ConcatAssign, 3);
            return single(Lexeme::Dot2, 2);
        }
        if (isDigit(peek(1))) return readNumber(start, offset_);
        return single(Lexeme::Type('.'), 1);
    case '+': return peek(1) == '=' ? single(Lexeme::AddAssign, 2) : single(Lexeme::Type('+'), 1);
    case '/':
        if (peek(1) == '/') return peek(2) == '=' ? single(Lexeme::FloorDivAssign, 3) : single(Lexeme::FloorDiv, 2);
        return peek(1) == '=' ? single(Lexeme::DivAssign, 2) : single(Lexeme::Type('/'), 1);
    case '*': return peek(1) == '=' ? single(Lexeme::MulAssign, 2) : single(Lexeme::Type('*'), 1);
    case '%': return peek(1) == '=' ? single(Lexeme::ModAssign, 2) : single(Lexeme::Type('%'), 1);
    case '^': return peek(1) == '=' ? single(Lexeme::PowAssign, 2) : single(Lexeme::Type('^'), 1);
    case ':': return peek(1) == ':' ? single(Lexeme::DoubleColon, 2) : single(Lexeme::Type(':'), 1);
    case '@': {
        consume();
        Lexeme l(Location{start, position()}, Lexeme::Attribute);
        std::size_t begin = offset_;
        while (isAlpha(peek()) || isDigit(peek())) ++offset_;
        if (offset_ > begin) {
            l.name = names_.intern(source_.substr(begin, offset_ - begin));
            l.data = l.name.text();
        }
        l.location.end = position();
        return l;
    }
    default:
        if (isDigit(c)) return readNumber(start, offset_);
        if (isAlpha(c)) return readName(start);
        return single(Lexeme::Type(static_cast<unsigned char>(c)), 1);
    }
}

// ---- escapes

namespace {

void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

}  // namespace

bool decodeQuotedString(std::string_view raw, std::string& out) {
    out.clear();
    out.reserve(raw.size());
    std::size_t i = 0, n = raw.size();
    while (i < n) {
        char c = raw[i];
        if (c != '\\') {
            out += c;
            ++i;
            continue;
        }
        if (++i >= n) return false;
        char e = raw[i];
        switch (e) {
        case '\r':
            ++i;
            if (i < n && raw[i] == '\n') ++i;
            out += '\n';
            break;
        case '\n': out += '\n'; ++i; break;
        case 'a': out += '\a'; ++i; break;
        case 'b': out += '\b'; ++i; break;
        case 'f': out += '\f'; ++i; break;
        case 'n': out += '\n'; ++i; break;
        case 'r': out += '\r'; ++i; break;
        case 't': out += '\t'; ++i; break;
        case 'v': out += '\v'; ++i; break;
        case 'z':
            ++i;
            while (i < n && isSpace(raw[i])) ++i;
            break;
        case 'x': {
            if (i + 2 >= n || !isHexDigit(raw[i + 1]) || !isHexDigit(raw[i + 2])) return false;
            out += char(hexValue(raw[i + 1]) * 16 + hexValue(raw[i + 2]));
            i += 3;
            break;
        }
        case 'u': {
            if (i + 1 >= n || raw[i + 1] != '{') return false;
            i += 2;
            std::uint32_t cp = 0;
            int digits = 0;
            while (i < n && isHexDigit(raw[i])) {
                cp = cp * 16 + std::uint32_t(hexValue(raw[i]));
                if (cp > 0x10FFFF) return false;
                ++digits;
                ++i;
            }
            if (digits == 0 || i >= n || raw[i] != '}') return false;
            ++i;
            appendUtf8(out, cp);
            break;
        }
        default:
            if (isDigit(e)) {
                int value = 0, digits = 0;
                while (digits < 3 && i < n && isDigit(raw[i])) {
                    value = value * 10 + (raw[i] - '0');
                    ++digits;
                    ++i;
                }
                if (value > 255) return false;
                out += char(value);
            } else {
                // \\ \" \' \` \{ and any other character stand for themselves
                out += e;
                ++i;
            }
        }
    }
    return true;
}

}  // namespace luau
