// Huffman code construction: code lengths from frequencies (limited to a
// maximum length) and canonical code tables for encoding and decoding.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qor::fw::huffman {

struct Tree {
    std::vector<std::uint8_t> t;  // code length per symbol, up to the last used one
    int l = 0;                    // the longest length
};

// Code lengths for the given symbol frequencies, none longer than maxBits.
// No used symbol gives no lengths; one used symbol gets length 1. Ties are
// broken by symbol number, so the result depends on the frequencies only.
Tree buildTree(std::span<const std::uint32_t> freqs, int maxBits);

// Canonical codes for the lengths (0 = unused). With `decode`, a table of
// 2^maxBits entries indexed by the next maxBits input bits (least
// significant first), each symbol * 16 + code length, 0 where no code lands;
// without it, the bit-reversed code of each symbol. Codes longer than maxBits
// or beyond an over-subscribed code space are left out.
std::vector<std::uint16_t> buildMap(std::span<const std::uint8_t> lengths, int maxBits, bool decode);

struct Kraft {
    bool oversubscribed = false;  // the lengths claim more than the code space
    bool incomplete = false;      // part of the code space has no code
};
Kraft kraft(std::span<const std::uint8_t> lengths);

}  // namespace qor::fw::huffman
