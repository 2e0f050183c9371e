#include "core/bytes.h"

#include <bit>
#include <cstring>

namespace core {

Result<void> ByteReader::seek(std::size_t pos) {
    if (pos > data_.size()) return Error::Truncated;
    pos_ = pos;
    return {};
}

Result<void> ByteReader::skip(std::size_t n) {
    if (n > remaining()) return Error::Truncated;
    pos_ += n;
    return {};
}

Result<ByteSpan> ByteReader::bytes(std::size_t n) {
    if (n > remaining()) return Error::Truncated;
    ByteSpan out = data_.subspan(pos_, n);
    pos_ += n;
    return out;
}

Result<std::uint64_t> ByteReader::unsignedOf(std::size_t n) {
    if (n > remaining()) return Error::Truncated;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t b = data_[pos_ + i];
        v |= endian_ == Endian::little ? b << (8 * i) : b << (8 * (n - 1 - i));
    }
    pos_ += n;
    return v;
}

Result<std::uint8_t> ByteReader::u8() {
    if (atEnd()) return Error::Truncated;
    return data_[pos_++];
}
Result<std::int8_t> ByteReader::i8() {
    OBR_TRY(auto v, u8());
    return static_cast<std::int8_t>(v);
}
Result<std::uint16_t> ByteReader::u16() {
    OBR_TRY(auto v, unsignedOf(2));
    return static_cast<std::uint16_t>(v);
}
Result<std::int16_t> ByteReader::i16() {
    OBR_TRY(auto v, unsignedOf(2));
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
}
Result<std::uint32_t> ByteReader::u32() {
    OBR_TRY(auto v, unsignedOf(4));
    return static_cast<std::uint32_t>(v);
}
Result<std::int32_t> ByteReader::i32() {
    OBR_TRY(auto v, unsignedOf(4));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}
Result<std::uint64_t> ByteReader::u64() { return unsignedOf(8); }
Result<std::int64_t> ByteReader::i64() {
    OBR_TRY(auto v, unsignedOf(8));
    return static_cast<std::int64_t>(v);
}
Result<float> ByteReader::f32() {
    OBR_TRY(auto v, unsignedOf(4));
    return std::bit_cast<float>(static_cast<std::uint32_t>(v));
}
Result<double> ByteReader::f64() {
    OBR_TRY(auto v, unsignedOf(8));
    return std::bit_cast<double>(v);
}
Result<std::string> ByteReader::fixedString(std::size_t n) {
    OBR_TRY(auto b, bytes(n));
    std::string_view s = asText(b);
    return std::string(s.substr(0, s.find('\0')));
}

namespace {
Result<std::uint64_t> readAt(ByteSpan data, std::size_t offset, std::size_t n, Endian e) {
    if (offset > data.size() || n > data.size() - offset) return Error::Truncated;
    ByteReader r(data.subspan(offset, n), e);
    return n == 2 ? Result<std::uint64_t>(*r.u16()) : Result<std::uint64_t>(*r.u32());
}
}  // namespace

Result<std::uint16_t> readU16le(ByteSpan d, std::size_t o) {
    OBR_TRY(auto v, readAt(d, o, 2, Endian::little));
    return static_cast<std::uint16_t>(v);
}
Result<std::uint32_t> readU32le(ByteSpan d, std::size_t o) {
    OBR_TRY(auto v, readAt(d, o, 4, Endian::little));
    return static_cast<std::uint32_t>(v);
}
Result<std::uint16_t> readU16be(ByteSpan d, std::size_t o) {
    OBR_TRY(auto v, readAt(d, o, 2, Endian::big));
    return static_cast<std::uint16_t>(v);
}
Result<std::uint32_t> readU32be(ByteSpan d, std::size_t o) {
    OBR_TRY(auto v, readAt(d, o, 4, Endian::big));
    return static_cast<std::uint32_t>(v);
}

void ByteWriter::put(std::uint64_t v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t shift = endian_ == Endian::little ? 8 * i : 8 * (n - 1 - i);
        out_.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

void ByteWriter::f32(float v) { put(std::bit_cast<std::uint32_t>(v), 4); }
void ByteWriter::f64(double v) { put(std::bit_cast<std::uint64_t>(v), 8); }

void ByteWriter::fixedString(std::string_view s, std::size_t n) {
    std::size_t k = s.size() < n ? s.size() : n;
    text(s.substr(0, k));
    fill(0, n - k);
}

void ByteWriter::patchU32(std::size_t offset, std::uint32_t v) {
    for (std::size_t i = 0; i < 4 && offset + i < out_.size(); ++i) {
        std::size_t shift = endian_ == Endian::little ? 8 * i : 8 * (3 - i);
        out_[offset + i] = static_cast<std::uint8_t>(v >> shift);
    }
}

}  // namespace core
