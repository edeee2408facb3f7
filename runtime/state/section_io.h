// One field list for a machine-state section, walked both ways: a device
// writes its section and reads it back with the same function, so the two
// directions cannot drift apart. Values are little-endian at fixed offsets.
//
//   static void timers_fields(SectionIo& io, TimersImage& v) {
//       for (auto& t : v.timers) { io.u16(t.value); io.u32(t.mode); }
//   }
//
// Reading fills a plain image of the device; the device checks its ranges and
// only then applies the image, so a refused section leaves the machine as it was.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Kelvane {

class SectionIo {
    template <class T, bool = std::is_enum_v<T>>
    struct Underlying {
        using type = T;
    };
    template <class T>
    struct Underlying<T, true> {
        using type = std::underlying_type_t<T>;
    };

public:
    static SectionIo writer(uint8_t* out, size_t size) { return SectionIo(out, nullptr, size); }
    static SectionIo reader(const uint8_t* in, size_t size) { return SectionIo(nullptr, in, size); }

    bool reading() const { return in_ != nullptr; }
    bool writing() const { return out_ != nullptr; }
    // False once a field ran past the end or a check failed.
    bool ok() const { return ok_; }
    size_t offset() const { return pos_; }
    size_t size() const { return size_; }
    size_t remaining() const { return pos_ <= size_ ? size_ - pos_ : 0; }
    void fail() { ok_ = false; }

    // Any integral or enum field of 1, 2, 4 or 8 bytes.
    template <class T>
    void field(T& v) {
        static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "integral or enum fields only");
        using U = std::make_unsigned_t<typename Underlying<T>::type>;
        uint8_t* p = span(sizeof(U));
        if (!p && !in_bytes_) return;
        if (writing()) {
            U u = static_cast<U>(v);
            for (size_t i = 0; i < sizeof(U); ++i) p[i] = uint8_t(u >> (8 * i));
        } else {
            U u = 0;
            for (size_t i = 0; i < sizeof(U); ++i) u = U(u | (U(in_bytes_[i]) << (8 * i)));
            v = static_cast<T>(u);
        }
    }
    void u8(uint8_t& v) { field(v); }
    void u16(uint16_t& v) { field(v); }
    void u32(uint32_t& v) { field(v); }
    void u64(uint64_t& v) { field(v); }
    void i8(int8_t& v) { field(v); }
    void i16(int16_t& v) { field(v); }
    void i32(int32_t& v) { field(v); }
    void i64(int64_t& v) { field(v); }
    // A bool is one byte; a reader refuses anything but 0 and 1.
    void boolean(bool& v) {
        uint8_t b = v ? 1 : 0;
        field(b);
        if (reading()) {
            if (b > 1) ok_ = false;
            v = b != 0;
        }
    }
    // A field kept wider in memory than in the section (a bool held in an int,
    // a small count held in 32 bits); the reader refuses values that do not fit.
    template <class Stored, class T>
    void as(T& v) {
        Stored s = static_cast<Stored>(v);
        if (writing() && static_cast<T>(s) != v) ok_ = false;
        field(s);
        if (reading()) v = static_cast<T>(s);
    }
    template <class T, size_t N>
    void array(T (&a)[N]) {
        for (size_t i = 0; i < N; ++i) field(a[i]);
    }
    void bytes(void* data, size_t n) {
        uint8_t* p = span(n);
        if (!p && !in_bytes_) return;
        if (writing()) std::memcpy(p, data, n);
        else std::memcpy(data, in_bytes_, n);
    }
    // Reserved bytes: written as zero, ignored on read.
    void pad(size_t n) {
        uint8_t* p = span(n);
        if (writing() && p) std::memset(p, 0, n);
    }
    // Refuses a layout whose running offset is not where the format puts it.
    void expect_offset(size_t at) {
        if (pos_ != at) ok_ = false;
    }

private:
    SectionIo(uint8_t* out, const uint8_t* in, size_t size) : out_(out), in_(in), size_(size) {
        if (!out && !in) ok_ = false;
    }
    // The bytes of the next n-byte field, or null (and not ok) past the end.
    uint8_t* span(size_t n) {
        in_bytes_ = nullptr;
        if (!ok_ || n > remaining()) {
            ok_ = false;
            pos_ = size_ + 1;
            return nullptr;
        }
        const size_t at = pos_;
        pos_ += n;
        if (in_) {
            in_bytes_ = in_ + at;
            return nullptr;
        }
        return out_ + at;
    }

    uint8_t* out_ = nullptr;
    const uint8_t* in_ = nullptr;
    const uint8_t* in_bytes_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace Kelvane
