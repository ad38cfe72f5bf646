/*
 * Computes MD5 incrementally: update passes input through the block buffer, which hands full
 * 64-byte blocks to block(), and each one is folded into the four state words. finalize sends the
 * padding and the length through that same path before reading the digest out of the state, then
 * resets the hasher for the next message.
 */
#include "fw/md5.h"

#include <cstring>

namespace qor::fw {

namespace {

// floor(|sin(i + 1)| × 2^32)
constexpr std::uint32_t kSine[64] = {
0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Needs n from 1 to 31, since n = 0 would shift by 32, which is undefined; kShift stays within 4
// to 23.
constexpr std::uint32_t rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

void Md5::reset() {
    state_ = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    input_.reset();
}

void Md5::block(const std::uint8_t* p) {
    std::uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
        m[i] = std::uint32_t(p[4 * i]) | (std::uint32_t(p[4 * i + 1]) << 8) | (std::uint32_t(p[4 * i + 2]) << 16) |
               (std::uint32_t(p[4 * i + 3]) << 24);
    }
    // A copy, so state_ keeps the previous chaining value for the additions after the rounds.
    auto [a, b, c, d] = state_;
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        int g;
        // g picks the message word, each round visiting all 16 in another order: step 17 gives (5
        // * 17 + 1) % 16 = 6.
        switch (i / 16) {
        case 0: f = (b & c) | (~b & d); g = i; break;
        case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
        case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
        default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
        }
        // Computed before the registers move, because it needs the old a.
        std::uint32_t rotated = rotl(a + f + kSine[i] + m[g], kShift[i / 16][i % 4]);
        a = d;
        d = c;
        c = b;
        b += rotated;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void Md5::update(std::span<const std::uint8_t> bytes) {
    input_.feed(bytes, [this](const std::uint8_t* p) { block(p); });
}

Md5::Digest Md5::finalize() {
    // Taken before padding is fed, so it covers the message alone; it wraps modulo 2^64, as MD5
    // specifies.
    std::uint64_t bits = input_.length() * 8;
    std::uint8_t pad[72] = {0x80};
    // Leaves 8 bytes for the length at a block's end: 3 buffered bytes take 53 of padding, 60 take
    // 60 and spill into a second block. The maximum, 64 at 56 buffered, plus 8 fills pad exactly.
    std::size_t padLength = (input_.buffered() < 56 ? 56 : 120) - input_.buffered();
    for (int i = 0; i < 8; ++i) pad[padLength + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    update(std::span(pad, padLength + 8));
    Digest digest;
    for (int i = 0; i < 16; ++i) digest[i] = static_cast<std::uint8_t>(state_[i / 4] >> (8 * (i % 4)));
    reset();
    return digest;
}

Md5::Digest Md5::hash(std::span<const std::uint8_t> bytes) {
    Md5 hasher;
    hasher.update(bytes);
    return hasher.finalize();
}

}  // namespace qor::fw
