// Bounds-checked byte readers and writers over spans, little- and big-endian. Every read checks
// its length first and fails with Truncated; nothing is cast from file bytes to structs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace core {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

inline ByteSpan asBytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
inline std::string_view asText(ByteSpan b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

enum class Endian { little, big };

// Reads values in order from a span; a failed read leaves the position where it was.
class ByteReader {
public:
    explicit ByteReader(ByteSpan data, Endian endian = Endian::little) : data_(data), endian_(endian) {}

    std::size_t position() const { return pos_; }
    std::size_t size() const { return data_.size(); }
    std::size_t remaining() const { return data_.size() - pos_; }
    bool atEnd() const { return pos_ == data_.size(); }
    ByteSpan data() const { return data_; }

    Result<void> seek(std::size_t pos);
    Result<void> skip(std::size_t n);
    Result<ByteSpan> bytes(std::size_t n);
    Result<std::uint8_t> u8();
    Result<std::int8_t> i8();
    Result<std::uint16_t> u16();
    Result<std::int16_t> i16();
    Result<std::uint32_t> u32();
    Result<std::int32_t> i32();
    Result<std::uint64_t> u64();
    Result<std::int64_t> i64();
    Result<float> f32();
    Result<double> f64();
    // A fixed-size text field, cut at its first NUL.
    Result<std::string> fixedString(std::size_t n);

private:
    Result<std::uint64_t> unsignedOf(std::size_t n);
    ByteSpan data_;
    std::size_t pos_ = 0;
    Endian endian_;
};

// Reads a value at an absolute offset without a reader; fails with Truncated past the end.
Result<std::uint16_t> readU16le(ByteSpan data, std::size_t offset);
Result<std::uint32_t> readU32le(ByteSpan data, std::size_t offset);
Result<std::uint16_t> readU16be(ByteSpan data, std::size_t offset);
Result<std::uint32_t> readU32be(ByteSpan data, std::size_t offset);

// Appends values to a growing byte vector.
class ByteWriter {
public:
    explicit ByteWriter(Endian endian = Endian::little) : endian_(endian) {}

    void u8(std::uint8_t v) { out_.push_back(v); }
    void i8(std::int8_t v) { u8(static_cast<std::uint8_t>(v)); }
    void u16(std::uint16_t v) { put(v, 2); }
    void i16(std::int16_t v) { put(static_cast<std::uint16_t>(v), 2); }
    void u32(std::uint32_t v) { put(v, 4); }
    void i32(std::int32_t v) { put(static_cast<std::uint32_t>(v), 4); }
    void u64(std::uint64_t v) { put(v, 8); }
    void i64(std::int64_t v) { put(static_cast<std::uint64_t>(v), 8); }
    void f32(float v);
    void f64(double v);
    void bytes(ByteSpan b) { out_.insert(out_.end(), b.begin(), b.end()); }
    void text(std::string_view s) { bytes(asBytes(s)); }
    // Writes `s` into a field of `n` bytes, padded with NULs; a longer text is cut.
    void fixedString(std::string_view s, std::size_t n);
    void fill(std::uint8_t v, std::size_t n) { out_.insert(out_.end(), n, v); }
    // Overwrites a value already written, at `offset`.
    void patchU32(std::size_t offset, std::uint32_t v);

    std::size_t size() const { return out_.size(); }
    const Bytes& data() const { return out_; }
    Bytes take() { return std::move(out_); }

private:
    void put(std::uint64_t v, std::size_t n);
    Bytes out_;
    Endian endian_;
};

}  // namespace core
