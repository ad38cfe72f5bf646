/*
 * Reads and writes bit fields at any bit position of a byte buffer, and holds a table of 15-bit
 * reversals built at compile time. The readers gather two or three bytes through byteAt and shift
 * the wanted bits down; the writers shift the value up and merge it through orByte. Those two
 * helpers alone check the buffer's end.
 */
#include "fw/bitstream.h"

namespace qor::fw::bitstream {

namespace {

constexpr std::array<std::uint16_t, 32768> makeRev() {
    std::array<std::uint16_t, 32768> r{};
    for (std::uint32_t i = 0; i < 32768; ++i) {
        std::uint32_t x = i, y = 0;
        // y takes in the lowest bit of x first, so that bit ends up highest: 1 becomes 0x4000.
        for (int b = 0; b < 15; ++b, x >>= 1) y = (y << 1) | (x & 1);
        r[i] = static_cast<std::uint16_t>(y);
    }
    return r;
}

constexpr std::array<std::uint16_t, 32768> kRev = makeRev();

inline std::uint32_t byteAt(std::span<const std::uint8_t> buf, std::size_t i) noexcept {
    return i < buf.size() ? buf[i] : 0u;
}

inline void orByte(std::span<std::uint8_t> buf, std::size_t i, std::uint32_t v) noexcept {
    if (i < buf.size()) buf[i] = static_cast<std::uint8_t>(buf[i] | (v & 0xFF));
}

}  // namespace

const std::array<std::uint16_t, 32768>& rev() noexcept { return kRev; }

std::uint32_t readBits(std::span<const std::uint8_t> buf, std::size_t bitPos, std::uint32_t mask) noexcept {
    const std::size_t o = bitPos / 8;
    // bitPos = 13 takes bytes 1 and 2 and drops their low 5 bits.
    return ((byteAt(buf, o) | (byteAt(buf, o + 1) << 8)) >> (bitPos & 7)) & mask;
}

std::uint32_t readBits16(std::span<const std::uint8_t> buf, std::size_t bitPos) noexcept {
    const std::size_t o = bitPos / 8;
    return (byteAt(buf, o) | (byteAt(buf, o + 1) << 8) | (byteAt(buf, o + 2) << 16)) >> (bitPos & 7);
}

void writeBits(std::span<std::uint8_t> buf, std::size_t bitPos, std::uint32_t value) noexcept {
    value <<= bitPos & 7;
    const std::size_t o = bitPos / 8;
    orByte(buf, o, value);
    orByte(buf, o + 1, value >> 8);
}

void writeBits16(std::span<std::uint8_t> buf, std::size_t bitPos, std::uint32_t value) noexcept {
    value <<= bitPos & 7;
    const std::size_t o = bitPos / 8;
    orByte(buf, o, value);
    orByte(buf, o + 1, value >> 8);
    orByte(buf, o + 2, value >> 16);
}

std::vector<std::uint8_t> slice(std::span<const std::uint8_t> buf, std::optional<std::int64_t> start,
                                std::optional<std::int64_t> end) {
    const auto n = static_cast<std::int64_t>(buf.size());
    std::int64_t s = start && *start > 0 ? *start : 0;
    std::int64_t e = end && *end < n ? *end : n;
    // s is clamped before e is raised to it, so a start past the end, or an end before the start,
    // gives an empty copy and not a negative range.
    if (s > n) s = n;
    if (e < s) e = s;
    return std::vector<std::uint8_t>(buf.begin() + s, buf.begin() + e);
}

}  // namespace qor::fw::bitstream
