#pragma once
// Little-endian byte reading and writing for the program's binary files.
//
// LeReader is a bounded cursor over bytes already in memory: every read is
// checked against what is left, and after the first short read ok() turns
// false and every further read gives 0, so a parser can read a whole record
// and test once. LeWriter appends to a byte vector that the caller then hands
// to writeFileAtomically() (SafeFile.h) or to a stream.
//
// Standard library only; usable from any thread.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vplat {

class LeReader {
public:
    LeReader() = default;
    LeReader(const uint8_t* data, size_t size) : p_(data), size_(data ? size : 0) {}
    explicit LeReader(const std::vector<uint8_t>& bytes) : LeReader(bytes.data(), bytes.size()) {}

    bool ok() const { return ok_; }
    size_t remaining() const { return size_ - pos_; }
    size_t position() const { return pos_; }
    bool atEnd() const { return pos_ >= size_; }

    uint8_t u8() { uint8_t v = 0; take(&v, 1); return v; }
    int8_t i8() { return static_cast<int8_t>(u8()); }
    uint16_t u16() { uint8_t b[2] = {}; take(b, 2); return uint16_t(b[0] | (b[1] << 8)); }
    int16_t i16() { return static_cast<int16_t>(u16()); }
    uint32_t u32() {
        uint8_t b[4] = {};
        take(b, 4);
        return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    uint64_t u64() { uint64_t lo = u32(); uint64_t hi = u32(); return lo | (hi << 32); }
    int64_t i64() { return static_cast<int64_t>(u64()); }
    float f32() { uint32_t b = u32(); float f; std::memcpy(&f, &b, 4); return f; }
    double f64() { uint64_t b = u64(); double d; std::memcpy(&d, &b, 8); return d; }

    // Copies n bytes into out; on a short read out is zero-filled and ok() turns false.
    bool bytes(void* out, size_t n) { return take(out, n); }
    // Returns n bytes, or an empty vector (and ok() false) when fewer are left.
    std::vector<uint8_t> bytes(size_t n) {
        if (!ok_ || n > remaining()) { fail(); return {}; }
        std::vector<uint8_t> v(p_ + pos_, p_ + pos_ + n);
        pos_ += n;
        return v;
    }
    // Pointer to the next n bytes without copying, or nullptr (and ok() false).
    const uint8_t* view(size_t n) {
        if (!ok_ || n > remaining()) { fail(); return nullptr; }
        const uint8_t* v = p_ + pos_;
        pos_ += n;
        return v;
    }
    bool skip(size_t n) {
        if (!ok_ || n > remaining()) { fail(); return false; }
        pos_ += n;
        return true;
    }

private:
    bool take(void* out, size_t n) {
        if (!ok_ || n > remaining()) {
            fail();
            if (out && n) std::memset(out, 0, n);
            return false;
        }
        if (n) std::memcpy(out, p_ + pos_, n);
        pos_ += n;
        return true;
    }
    void fail() { ok_ = false; pos_ = size_; }

    const uint8_t* p_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    bool ok_ = true;
};

class LeWriter {
public:
    void u8(uint8_t v) { out_.push_back(v); }
    void i8(int8_t v) { u8(static_cast<uint8_t>(v)); }
    void u16(uint16_t v) { u8(uint8_t(v)); u8(uint8_t(v >> 8)); }
    void i16(int16_t v) { u16(static_cast<uint16_t>(v)); }
    void u32(uint32_t v) { for (int i = 0; i < 4; ++i) u8(uint8_t(v >> (8 * i))); }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void u64(uint64_t v) { u32(uint32_t(v)); u32(uint32_t(v >> 32)); }
    void i64(int64_t v) { u64(static_cast<uint64_t>(v)); }
    void f32(float f) { uint32_t b; std::memcpy(&b, &f, 4); u32(b); }
    void f64(double d) { uint64_t b; std::memcpy(&b, &d, 8); u64(b); }
    void bytes(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        out_.insert(out_.end(), b, b + n);
    }
    void bytes(const std::vector<uint8_t>& v) { out_.insert(out_.end(), v.begin(), v.end()); }

    const std::vector<uint8_t>& data() const { return out_; }
    std::vector<uint8_t>& data() { return out_; }
    size_t size() const { return out_.size(); }

private:
    std::vector<uint8_t> out_;
};

} // namespace vplat
