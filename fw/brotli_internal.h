// Pieces of the Brotli decoder: the bit reader, prefix codes and the static
// dictionary with its word transforms. Internal to fw/.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fw/brotli.h"

namespace qor::fw::brotli_detail {

[[noreturn]] void fail(CompressErrc errc, const std::string& what);
[[noreturn]] inline void corrupt(const std::string& what) { fail(CompressErrc::BadStream, what); }

// Reads the stream least significant bit first; reading past the end fails
// with EEOF, so nothing outside the input is touched.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> in) : in_(in) {}

    // The next n bits (n <= 24) as an integer.
    std::uint32_t bits(unsigned n);
    // The next n bits without consuming them; bits past the end read as 0.
    std::uint32_t peek(unsigned n) const noexcept;
    void skip(unsigned n);
    // Skips to the next byte boundary; the skipped bits must be zero.
    void alignToByte();
    std::size_t bytePosition() const noexcept { return bitPos_ / 8; }
    std::size_t remainingBytes() const noexcept { return in_.size() - (bitPos_ + 7) / 8; }
    // Copies n whole bytes from a byte boundary.
    void copyBytes(std::size_t n, std::vector<std::uint8_t>& out);

private:
    std::span<const std::uint8_t> in_;
    std::size_t bitPos_ = 0;
};

// A canonical prefix code over an alphabet of up to 704 symbols: a table of
// 2^kRootBits entries for short codes, and canonical counting for longer ones.
class PrefixCode {
public:
    static constexpr unsigned kRootBits = 10;
    static constexpr unsigned kMaxLength = 15;

    // Reads a simple or complex code description (RFC 7932 section 3).
    void read(BitReader& in, unsigned alphabetSize);
    unsigned decode(BitReader& in) const;

private:
    void build(std::span<const std::uint8_t> lengths);

    // Root entries: symbol << 4 | length, or 0 when the code is longer.
    std::array<std::uint16_t, 1u << kRootBits> root_{};
    std::array<std::uint16_t, kMaxLength + 1> count_{};  // codes of each length
    std::vector<std::uint16_t> sorted_;                  // symbols by code
    int single_ = -1;                                    // the one symbol of a code with no bits
};

// Static dictionary (RFC 7932 section 8): words of 4 to 24 bytes.
inline constexpr unsigned kDictMinWord = 4;
inline constexpr unsigned kDictMaxWord = 24;
inline constexpr unsigned kTransformCount = 121;
// The longest transformed word: a word of 24 bytes gains at most 13.
inline constexpr unsigned kMaxTransformedWord = kDictMaxWord + 13;

std::span<const std::uint8_t> dictionaryBytes() noexcept;
// 2^NDBITS[length] words of each length; 0 outside 4..24.
unsigned dictionaryWordBits(unsigned length) noexcept;
// Appends transform `id` (0..120) of the word to out and returns its length.
std::size_t appendTransformedWord(std::span<const std::uint8_t> word, unsigned id, std::vector<std::uint8_t>& out);

// The transforms as the RFC serialises them to give their check value:
// prefix, 0, transform number, suffix, 0 for each.
std::vector<std::uint8_t> serializedTransforms();

}  // namespace qor::fw::brotli_detail
