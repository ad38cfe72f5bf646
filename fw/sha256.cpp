/*
 * Computes SHA-256 digests incrementally and writes bytes as lowercase hex. Bytes given to
 * `update` pass through `input_`, which hands block pointers to `block`, and each block is folded
 * into `state_`. `finalize` sends the padding down the same path, reads the digest out of `state_`
 * and resets the object. The static `hash` functions run that sequence on a local hasher.
 */
#include "fw/sha256.h"

#include <cstring>

namespace qor::fw {

namespace {

constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// `n` must lie between 1 and 31: a shift by 32, as `n` = 0 would cause, is undefined for a 32-bit
// value.
constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

std::uint32_t loadBigEndian(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

// One round with the working variables passed in their rotated roles, so
// that eight calls in a row need no moves between rounds: the round's new
// "a" is written into `h` and its new "e" into `d`.
inline void sha256Round(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t& d, std::uint32_t e,
                  std::uint32_t f, std::uint32_t g, std::uint32_t& h, std::uint32_t kw) {
    // The term in `g` takes the bit of `f` where `e` has a 1 and the bit of `g` where it has a 0.
    const std::uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + (g ^ (e & (f ^ g))) + kw;
    // The last term is the bitwise majority of `a`, `b` and `c`.
    const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) | (c & (a | b)));
    d += t1;
    h = t1 + t2;
}

}  // namespace

void Sha256::reset() {
    state_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    input_.reset();
}

void Sha256::block(const std::uint8_t* p) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) w[i] = loadBigEndian(p + 4 * i);
    // Each later word depends on words 2, 7, 15 and 16 places back, so the schedule must be filled
    // in ascending order.
    for (int i = 16; i < 64; ++i) {
        std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // These are copies: `state_` must keep its old value until the rounds end, when the results
    // are added to it.
    auto [a, b, c, d, e, f, g, h] = state_;
    // Each call shifts the roles by one place, so after eight the names are back in their starting
    // positions and the next pass can begin with `a` again.
    for (int i = 0; i < 64; i += 8) {
        sha256Round(a, b, c, d, e, f, g, h, kRound[i] + w[i]);
        sha256Round(h, a, b, c, d, e, f, g, kRound[i + 1] + w[i + 1]);
        sha256Round(g, h, a, b, c, d, e, f, kRound[i + 2] + w[i + 2]);
        sha256Round(f, g, h, a, b, c, d, e, kRound[i + 3] + w[i + 3]);
        sha256Round(e, f, g, h, a, b, c, d, kRound[i + 4] + w[i + 4]);
        sha256Round(d, e, f, g, h, a, b, c, kRound[i + 5] + w[i + 5]);
        sha256Round(c, d, e, f, g, h, a, b, kRound[i + 6] + w[i + 6]);
        sha256Round(b, c, d, e, f, g, h, a, kRound[i + 7] + w[i + 7]);
    }
    std::uint32_t add[8] = {a, b, c, d, e, f, g, h};
    for (int i = 0; i < 8; ++i) state_[i] += add[i];
}

void Sha256::update(std::span<const std::uint8_t> bytes) {
    input_.feed(bytes, [this](const std::uint8_t* p) { block(p); });
}

Sha256::Digest Sha256::finalize() {
    // Taken before the padding goes through `update`, since the length field must count message
    // bits only.
    std::uint64_t bits = input_.length() * 8;
    std::uint8_t pad[72] = {0x80};
    // Pads to 56 bytes modulo 64, leaving eight for the big-endian bit count. With 3 bytes
    // buffered it is 53, and 3 + 53 + 8 = 64. With 56 buffered the count no longer fits, so it is
    // 64 and the padding runs into a second block; that is the longest case and fills all 72 bytes
    // of `pad`.
    std::size_t padLength = (input_.buffered() < 56 ? 56 : 120) - input_.buffered();
    for (int i = 0; i < 8; ++i) pad[padLength + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    update(std::span(pad, padLength + 8));
    Digest digest;
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k) digest[4 * i + k] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * k));
    // Must follow the digest copy, as it overwrites `state_`; afterwards the object can hash a new
    // message.
    reset();
    return digest;
}

Sha256::Digest Sha256::hash(std::span<const std::uint8_t> bytes) {
    Sha256 hasher;
    hasher.update(bytes);
    return hasher.finalize();
}

Sha256::Digest Sha256::hash(std::string_view text) {
    Sha256 hasher;
    hasher.update(text);
    return hasher.finalize();
}

std::string toHex(std::span<const std::uint8_t> bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        // High nibble first, so 0x0f gives "0f" and each byte yields exactly two characters.
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string sha256Hex(std::span<const std::uint8_t> bytes) {
    auto digest = Sha256::hash(bytes);
    return toHex(digest);
}

}  // namespace qor::fw
