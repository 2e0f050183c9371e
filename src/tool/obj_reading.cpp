// Reading Wavefront OBJ text for the model builder: positions, texture coordinates, normals and
// named objects of triangles. Only v, vt, vn, o, g, usemtl and f are read; every other statement
// (materials files, smoothing groups, lines ...) is passed over.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>


#include "tool/model_builder.h"
#include "core/number_text.h"

namespace tool {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The words of a line's arguments, separated by runs of spaces and tabs.
class Words {
public:
    explicit Words(std::string_view text) : rest_(text) {}
    std::optional<std::string_view> next() {
        std::size_t start = 0;
        while (start < rest_.size() && isBlank(rest_[start])) ++start;
        if (start == rest_.size()) return std::nullopt;
        std::size_t end = start;
        while (end < rest_.size() && !isBlank(rest_[end])) ++end;
        const std::string_view word = rest_.substr(start, end - start);
        rest_ = rest_.substr(end);
        return word;
    }

private:
    std::string_view rest_;
};

// A decimal float, the whole word: an optional sign, digits, a point, an exponent.
std::optional<float> parseFloatWord(std::string_view word) {
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    float value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size() || word.empty()) return std::nullopt;
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

template <std::size_t N>
Result<std::array<float, N>> readNumbers(Words& words) {
    std::array<float, N> values{};
    for (float& v : values) {
        const std::optional<std::string_view> word = words.next();
        if (!word) return Error::BadNumber;
        const std::optional<float> number = parseFloatWord(*word);
        if (!number) return Error::BadNumber;
        v = *number;
    }
    return values;
}

// A 1-based index, or a negative one counted from the end of what has been read so far.
std::optional<std::uint32_t> resolveIndex(std::string_view text, std::size_t list_size) {
    const std::optional<std::int64_t> k = core::parseSigned(text, INT32_MIN, INT32_MAX);
    if (!k || *k == 0) return std::nullopt;
    const std::int64_t size = static_cast<std::int64_t>(list_size);
    const std::int64_t index = *k > 0 ? *k - 1 : size + *k;
    if (index < 0 || index >= size) return std::nullopt;
    return static_cast<std::uint32_t>(index);
}

Result<SourceCorner> readCorner(std::string_view word, const ModelSource& source) {
    SourceCorner corner;
    const std::size_t first = word.find('/');
    const std::optional<std::uint32_t> position = resolveIndex(word.substr(0, first), source.positions.size());
    if (!position) return Error::BadFace;
    corner.position = *position;
    if (first == std::string_view::npos) return corner;
    const std::string_view rest = word.substr(first + 1);
    const std::size_t second = rest.find('/');
    const std::string_view texcoord = rest.substr(0, second);
    if (!texcoord.empty()) {
        const std::optional<std::uint32_t> t = resolveIndex(texcoord, source.texcoords.size());
        if (!t) return Error::BadFace;
        corner.texcoord = *t;
        corner.has_texcoord = true;
    }
    if (second == std::string_view::npos) return corner;
    const std::string_view normal = rest.substr(second + 1);
    if (!normal.empty()) {
        const std::optional<std::uint32_t> n = resolveIndex(normal, source.normals.size());
        if (!n) return Error::BadFace;
        corner.normal = *n;
        corner.has_normal = true;
    }
    return corner;
}

// A face of m corners as the fan (c0, ck, ck+1). An object's faces all go to one part, or only
// give a box, so more than a part holds are refused as they are met.
Result<void> readFace(std::string_view arguments, std::string_view material, ModelSource& source, SourceObject& object) {
    Words words(arguments);
    std::vector<SourceCorner> corners;
    const std::size_t room = formats::shp_max_records - std::min(object.faces.size(), formats::shp_max_records);
    while (const std::optional<std::string_view> word = words.next()) {
        OBR_TRY(const SourceCorner corner, readCorner(*word, source));
        if (corners.size() >= room + 2) return Error::TooManyRecords;
        corners.push_back(corner);
    }
    if (corners.size() < 3) return Error::BadFace;
    for (std::size_t k = 1; k + 1 < corners.size(); ++k) {
        object.faces.push_back({material, {corners[0], corners[k], corners[k + 1]}});
    }
    return {};
}

std::string_view trimLine(std::string_view line) {
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    auto trimmed = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!line.empty() && trimmed(line.front())) line.remove_prefix(1);
    while (!line.empty() && trimmed(line.back())) line.remove_suffix(1);
    return line;
}

}  // namespace

Result<ModelSource> readObjModel(std::string_view text) {
    ModelSource source;
    SourceObject current;
    std::string_view material;
    auto close = [&] {
        if (!current.faces.empty()) source.objects.push_back(std::move(current));
        current = SourceObject{};
    };
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trimLine(text.substr(at, end - at));
        at = end + 1;
        if (line.empty()) continue;
        std::size_t word_end = 0;
        while (word_end < line.size() && !isBlank(line[word_end])) ++word_end;
        const std::string_view keyword = line.substr(0, word_end);
        std::string_view arguments = line.substr(word_end);
        while (!arguments.empty() && isBlank(arguments.front())) arguments.remove_prefix(1);
        Words words(arguments);
        if (keyword == "v") {
            OBR_TRY(const auto v, readNumbers<3>(words));
            source.positions.push_back(v);
        } else if (keyword == "vt") {
            OBR_TRY(const auto t, readNumbers<2>(words));
            source.texcoords.push_back(t);
        } else if (keyword == "vn") {
            OBR_TRY(const auto n, readNumbers<3>(words));
            source.normals.push_back(n);
        } else if (keyword == "o" || keyword == "g") {
            if (!current.faces.empty()) close();
            current.name = std::string(arguments);
        } else if (keyword == "usemtl") {
            material = arguments;
        } else if (keyword == "f") {
            OBR_TRY_VOID(readFace(arguments, material, source, current));
        }
    }
    close();
    return source;
}

}  // namespace tool
