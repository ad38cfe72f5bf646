// Bit reading and writing on byte arrays, least significant bit first (the
// DEFLATE and Brotli order). Bytes past the end of a buffer read as 0 and
// writes past its end are dropped, so no call reads or writes outside it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qor::fw::bitstream {

// Entry i is the 15-bit reversal of i.
const std::array<std::uint16_t, 32768>& rev() noexcept;

// ceil(bits / 8): the bytes that hold `bits` bits.
constexpr std::size_t byteOffset(std::size_t bits) noexcept { return (bits + 7) / 8; }

// Two bytes little-endian from bitPos / 8, shifted right by bitPos mod 8 and
// masked; valid for up to 9 bits.
std::uint32_t readBits(std::span<const std::uint8_t> buf, std::size_t bitPos, std::uint32_t mask) noexcept;
// Three bytes shifted the same way, unmasked; valid for up to 17 bits.
std::uint32_t readBits16(std::span<const std::uint8_t> buf, std::size_t bitPos) noexcept;

// OR value << (bitPos mod 8) into two (writeBits) or three (writeBits16)
// bytes from bitPos / 8. The buffer must be zero beyond the write position.
void writeBits(std::span<std::uint8_t> buf, std::size_t bitPos, std::uint32_t value) noexcept;
void writeBits16(std::span<std::uint8_t> buf, std::size_t bitPos, std::uint32_t value) noexcept;

// A copy of buf[start, end); a missing or negative start reads as 0, a
// missing or too large end as the length.
std::vector<std::uint8_t> slice(std::span<const std::uint8_t> buf, std::optional<std::int64_t> start = std::nullopt,
                                std::optional<std::int64_t> end = std::nullopt);

// The largest element; 0 for an empty array.
template <class T>
T max(std::span<const T> values) noexcept {
    T best{};
    for (const T& v : values)
        if (v > best) best = v;
    return best;
}

}  // namespace qor::fw::bitstream
