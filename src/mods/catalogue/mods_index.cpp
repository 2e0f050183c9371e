#include "mods/catalogue/mods_index.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/log.h"
#include "formats/names.h"
#include "mods/catalogue/web_request.h"

namespace mods {

namespace {

// The whole number a JSON number's text gives, when its value is whole and at most `max`
// ("1e3" and "20.0" are whole; "1.5" and "-1" are not taken).
std::optional<std::uint64_t> wholeNumber(std::string_view text, std::uint64_t max) {
    std::size_t at = 0;
    const bool negative = at < text.size() && text[at] == '-';
    if (negative) ++at;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::string digits;
    const std::size_t int_start = at;
    while (at < text.size() && isDigit(text[at])) digits.push_back(text[at++]);
    const std::size_t int_length = at - int_start;
    if (int_length == 0 || (int_length > 1 && text[int_start] == '0')) return std::nullopt;
    if (at < text.size() && text[at] == '.') {
        ++at;
        const std::size_t fraction_start = at;
        while (at < text.size() && isDigit(text[at])) digits.push_back(text[at++]);
        if (at == fraction_start) return std::nullopt;
    }
    std::int64_t exponent = 0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        bool exponent_negative = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) exponent_negative = text[at++] == '-';
        const std::size_t exponent_start = at;
        // Capped: past a billion the answer no longer changes.
        while (at < text.size() && isDigit(text[at])) {
            exponent = std::min<std::int64_t>(exponent * 10 + (text[at++] - '0'), 1000000000);
        }
        if (at == exponent_start) return std::nullopt;
        if (exponent_negative) exponent = -exponent;
    }
    if (at != text.size()) return std::nullopt;
    // The value is `digits` with the point after `point` of them.
    std::int64_t point = static_cast<std::int64_t>(int_length) + exponent;
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return 0;
    digits.erase(0, first);
    point -= static_cast<std::int64_t>(first);
    digits.erase(digits.find_last_not_of('0') + 1);
    if (static_cast<std::int64_t>(digits.size()) > point) return std::nullopt;  // a fraction remains
    if (negative) return std::nullopt;
    if (point > 20) return std::nullopt;
    unsigned __int128 value = 0;
    for (std::int64_t i = 0; i < point; ++i) {
        const char c = i < static_cast<std::int64_t>(digits.size()) ? digits[static_cast<std::size_t>(i)] : '0';
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > max) return std::nullopt;
    return static_cast<std::uint64_t>(value);
}

// The fields of one mod object, as read; absent and null alike are empty.
enum ModField : std::uint8_t {
    field_id,
    field_name,
    field_category,
    field_version,
    field_author,
    field_description,
    field_obrynth,
    field_updated,
    field_archive,
    field_sha256,
    field_thumbnail,
    field_url,
    text_field_count,
};
constexpr std::array<std::string_view, text_field_count> mod_field_keys{
    "id", "name", "category", "version", "author", "description", "obrynth", "updated",
    "archive", "sha256", "thumbnail", "url"};

struct ModRecord {
    std::array<std::optional<std::string>, text_field_count> texts;
    std::optional<std::uint64_t> size;
};

// Where the next JSON value goes.
enum class Slot : std::uint8_t {
    document,
    format,
    generated,
    mods,
    mod,           // an element of "mods"
    mod_text,      // one of a mod's text fields (`field`)
    mod_size,
    ignored,       // any value, looked at only for repeated keys
    key,           // inside an object, before its next key
};

struct Frame {
    enum Kind : std::uint8_t { top, mods_array, mod_object, other_object, other_array } kind;
    std::vector<std::string> keys;  // an object's keys so far
};

// Reads the index with nlohmann's SAX events, so that repeated keys are seen and no document
// tree is built.
class IndexReader {
public:
    bool null() { return scalar(Value::null, {}); }
    bool boolean(bool) { return scalar(Value::other, {}); }
    bool number_integer(std::int64_t n) {
        return scalar(Value::number, n < 0 ? std::string("-1") : std::to_string(n));
    }
    bool number_unsigned(std::uint64_t n) { return scalar(Value::number, std::to_string(n)); }
    bool number_float(double, const std::string& text) { return scalar(Value::number, text); }
    bool string(std::string& text) { return scalar(Value::string, std::move(text)); }
    bool binary(nlohmann::json::binary_t&) { return false; }

    bool start_object(std::size_t) {
        const Slot slot = takeSlot();
        Frame::Kind kind;
        if (slot == Slot::document) kind = Frame::top;
        else if (slot == Slot::mod) {
            kind = Frame::mod_object;
            mods.emplace_back();
        } else if (slot == Slot::ignored) kind = Frame::other_object;
        else return false;
        frames.push_back(Frame{kind, {}});
        next = Slot::key;
        return true;
    }
    bool key(std::string& name) {
        Frame& frame = frames.back();
        if (std::find(frame.keys.begin(), frame.keys.end(), name) != frame.keys.end()) return false;
        frame.keys.push_back(name);
        next = Slot::ignored;
        if (frame.kind == Frame::top) {
            if (name == "mods") next = Slot::mods;
            else if (name == "format") next = Slot::format;
            else if (name == "generated") next = Slot::generated;
        } else if (frame.kind == Frame::mod_object) {
            if (name == "size") next = Slot::mod_size;
            for (std::size_t i = 0; i < mod_field_keys.size(); ++i) {
                if (name == mod_field_keys[i]) {
                    next = Slot::mod_text;
                    field = static_cast<ModField>(i);
                }
            }
        }
        return true;
    }
    bool end_object() {
        frames.pop_back();
        afterValue();
        return true;
    }
    bool start_array(std::size_t) {
        const Slot slot = takeSlot();
        if (slot == Slot::mods) {
            frames.push_back(Frame{Frame::mods_array, {}});
            mods_seen = true;
            next = Slot::mod;
        } else if (slot == Slot::ignored) {
            frames.push_back(Frame{Frame::other_array, {}});
            next = Slot::ignored;
        } else {
            return false;
        }
        return true;
    }
    bool end_array() {
        frames.pop_back();
        afterValue();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) { return false; }

    std::vector<ModRecord> mods;
    bool mods_seen = false;
    std::uint64_t format = 1;

private:
    enum class Value : std::uint8_t { null, number, string, other };

    Slot takeSlot() {
        const Slot slot = next;
        next = Slot::key;
        return slot;
    }
    // The slot of the value after this one: an array's next element, or an object's next key.
    void afterValue() {
        if (frames.empty()) next = Slot::key;  // the end: anything more is a syntax error
        else if (frames.back().kind == Frame::mods_array) next = Slot::mod;
        else if (frames.back().kind == Frame::other_array) next = Slot::ignored;
        else next = Slot::key;
    }
    bool scalar(Value kind, std::string text) {
        const Slot slot = takeSlot();
        bool fits = false;
        switch (slot) {
            case Slot::ignored: fits = true; break;
            case Slot::generated: fits = kind == Value::null || kind == Value::string; break;
            case Slot::format:
                if (kind == Value::number || kind == Value::string) {
                    const auto value = wholeNumber(text, 4294967295u);
                    fits = value.has_value();
                    if (value) format = *value;
                }
                break;
            case Slot::mod_text:
                fits = kind == Value::null || kind == Value::string;
                if (kind == Value::string) mods.back().texts[field] = std::move(text);
                break;
            case Slot::mod_size:
                if (kind == Value::null) fits = true;
                else if (kind == Value::number || kind == Value::string) {
                    const auto value = wholeNumber(text, UINT64_MAX);
                    fits = value.has_value();
                    mods.back().size = value;
                }
                break;
            default: break;
        }
        afterValue();
        return fits;
    }

    std::vector<Frame> frames;
    Slot next = Slot::document;
    ModField field = field_id;
};

bool isDeviceName(std::string_view stem) {
    static constexpr std::array<std::string_view, 4> plain{"con", "prn", "aux", "nul"};
    for (std::string_view name : plain) {
        if (formats::equalsIgnoringAsciiCase(stem, name)) return true;
    }
    if (stem.size() != 4 || stem[3] < '1' || stem[3] > '9') return false;
    const std::string_view head = stem.substr(0, 3);
    return formats::equalsIgnoringAsciiCase(head, "com") || formats::equalsIgnoringAsciiCase(head, "lpt");
}

// The 32 bytes of `text`, which may open with "sha256:" in any case; none unless exactly 64
// hexadecimal digits follow.
std::optional<std::array<std::uint8_t, 32>> digestOf(std::string_view text) {
    if (text.size() >= 7 && formats::equalsIgnoringAsciiCase(text.substr(0, 7), "sha256:")) text.remove_prefix(7);
    if (text.size() != 64) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::array<std::uint8_t, 32> digest{};
    for (std::size_t i = 0; i < 32; ++i) {
        const int high = nibble(text[2 * i]);
        const int low = nibble(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        digest[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return digest;
}

void skipMod(const Repository& repository, std::string_view id, std::string_view reason) {
    std::string text = fmt::format("{}: the mod \"", repository.name);
    writeEscapedText(text, id);
    text += "\" is skipped: ";
    text += reason;
    core::logMessage(core::LogLevel::warning, "catalogue", text);
}

// Appends the mod when it passes the checks; a failed check is logged, not returned.
void addMod(Catalogue& catalogue, const Repository& repository, bool local, ModRecord& mod) {
    auto& texts = mod.texts;
    const std::string_view id = texts[field_id] ? std::string_view(*texts[field_id]) : std::string_view();
    if (!texts[field_id]) return skipMod(repository, id, "it has no id");
    if (!isModId(id)) return skipMod(repository, id, "its id can't name a mod in the mods folder");
    if (!texts[field_archive]) return skipMod(repository, id, "it has no archive link");
    const auto digest = texts[field_sha256] ? digestOf(*texts[field_sha256]) : std::nullopt;
    if (!digest) return skipMod(repository, id, "it has no sha256 digest of 64 hexadecimal digits");
    if (!mod.size) return skipMod(repository, id, "it has no size");
    if (*mod.size > largest_archive_size) return skipMod(repository, id, "its size is larger than an archive can be");
    for (const CatalogueEntry& held : catalogue.entries) {
        if (!formats::equalsIgnoringAsciiCase(held.id, id)) continue;
        std::string text = fmt::format("{}: the mod ", repository.name);
        writeEscapedText(text, id);
        text += fmt::format(" is skipped: {} lists it already", held.repository);
        core::logMessage(core::LogLevel::warning, "catalogue", text);
        return;
    }
    CatalogueEntry entry;
    entry.id = std::move(*texts[field_id]);
    entry.name = std::move(texts[field_name]);
    entry.category = std::move(texts[field_category]);
    entry.version = std::move(texts[field_version]);
    entry.author = std::move(texts[field_author]);
    entry.description = std::move(texts[field_description]);
    entry.obrynth = std::move(texts[field_obrynth]);
    entry.updated = std::move(texts[field_updated]);
    entry.size = *mod.size;
    entry.archive = std::move(*texts[field_archive]);
    entry.thumbnail = std::move(texts[field_thumbnail]);
    entry.url = std::move(texts[field_url]);
    entry.repository = repository.name;
    entry.sha256 = *digest;
    entry.local_repository = local;
    catalogue.entries.push_back(std::move(entry));
}

// The length of the valid UTF-8 sequence that begins `text`, or 0.
std::size_t utf8SequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length;
    std::uint32_t code;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1Fu;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0Fu;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07u;
    else return 0;
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u) return 0;
        code = (code << 6) | (byte(i) & 0x3Fu);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    // Invisible breaks that a terminal or an editor may show as a new line.
    if (code == 0x85 || code == 0x2028 || code == 0x2029 || code == 0xFEFF) return 0;
    return length;
}

}  // namespace

bool isBareIniLine(std::string_view text) {
    if (text.empty() || text.front() == '[') return false;
    if (text.find_first_of("=\r\n") != std::string_view::npos) return false;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return !blank(text.front()) && !blank(text.back());
}

bool isModId(std::string_view id) {
    if (id.empty() || id.size() > longest_mod_id || id.front() == '.') return false;
    for (char c : id) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
        if (std::string_view("|/\\:*?\"<>").find(c) != std::string_view::npos) return false;
    }
    if (id.back() == ' ' || id.back() == '.') return false;
    std::string_view stem = id.substr(0, id.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    if (!stem.empty() && isDeviceName(stem)) return false;
    const auto archive = hogFileName(id, 260);
    return archive && isBareIniLine(*archive);
}

void writeEscapedText(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            if (const std::size_t length = utf8SequenceLength(text.substr(at))) {
                out.append(text.substr(at, length));
                at += length;
                continue;
            }
        }
        ++at;
        switch (c) {
            case '\t': out += "\\t"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            default: break;
        }
        if (byte < 0x20 || byte >= 0x7F) {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        } else {
            out += c;
        }
    }
}

std::string escapedText(std::string_view text) {
    std::string out;
    writeEscapedText(out, text);
    return out;
}

Result<std::string> hogFileName(std::string_view id, std::size_t capacity) {
    constexpr std::string_view extension = ".hog";
    if (id.size() > capacity || capacity - id.size() < extension.size()) return Error::NameTooLong;
    std::string name(id);
    name += extension;
    return name;
}

Result<void> readModsIndex(Catalogue& catalogue, const Repository& repository, std::string_view text) {
    try {
        IndexReader reader;
        if (!nlohmann::json::sax_parse(text, &reader) || !reader.mods_seen) return Error::Malformed;
        if (reader.format == 0) return Error::UnknownFormat;
        if (reader.format > 1) return Error::NewerFormat;
        const bool local = isLocalLink(repository.link);
        for (ModRecord& mod : reader.mods) addMod(catalogue, repository, local, mod);
        return {};
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    } catch (const nlohmann::json::exception&) {
        return Error::Malformed;
    }
}

}  // namespace mods
