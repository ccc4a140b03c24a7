#pragma once
// Little-endian field access at explicit offsets, for every stored binary
// record (logs, settings records, the microphone database), and the fixed-size
// zero-terminated text fields those records carry.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace le {

inline std::uint16_t GetU16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
inline std::uint32_t GetU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
inline std::uint64_t GetU64(const std::uint8_t* p) { return GetU32(p) | (std::uint64_t(GetU32(p + 4)) << 32); }
inline float GetF32(const std::uint8_t* p) {
    const std::uint32_t u = GetU32(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
inline double GetF64(const std::uint8_t* p) {
    const std::uint64_t u = GetU64(p);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}
inline void PutU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
inline void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}
inline void PutU64(std::uint8_t* p, std::uint64_t v) {
    PutU32(p, std::uint32_t(v));
    PutU32(p + 4, std::uint32_t(v >> 32));
}
inline void PutF32(std::uint8_t* p, float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    PutU32(p, u);
}
inline void PutF64(std::uint8_t* p, double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, 8);
    PutU64(p, u);
}

// Writes the text up to its first zero, at most capacity - 1 bytes; the
// caller's image is zeroed, so the field's tail stays zero.
inline void PutText(std::uint8_t* p, const char* text, std::size_t capacity) {
    std::memcpy(p, text, strnlen(text, capacity - 1));
}
// Reads a field into a zero-terminated text whose unused tail is zero.
inline void GetText(char* text, const std::uint8_t* p, std::size_t capacity) {
    std::memcpy(text, p, capacity);
    text[capacity - 1] = '\0';
    const std::size_t n = strnlen(text, capacity);
    std::memset(text + n, 0, capacity - n);
}
template <std::size_t N>
void PutText(std::uint8_t* p, const char (&text)[N]) {
    PutText(p, text, N);
}
template <std::size_t N>
void GetText(char (&text)[N], const std::uint8_t* p) {
    GetText(text, p, N);
}

}  // namespace le
