/*
 * Runs AES on bit planes: toPlanes spreads the bytes of one block, or of up to four, over eight
 * words, the round steps combine whole planes with logic and shifts, and fromPlanes gathers the
 * bytes again. The plane word is the template parameter W, so the same steps serve 16-bit and
 * 64-bit lanes. Aes::create expands the key once into planes that both directions share, and the
 * CBC functions check their input before chaining blocks through the cipher.
 */
#include "fw/aes.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace qor::fw {

namespace {

// Bit b of byte k of block j is bit 16j + k of plane b: a 16-bit word holds
// one block, a 64-bit word four blocks side by side.
template <class W>
using PlanesOf = std::array<W, 8>;
using Planes = PlanesOf<std::uint16_t>;
using Planes4 = PlanesOf<std::uint64_t>;

// A 16-bit pattern repeated in every block's lane.
template <class W>
constexpr W lanes(std::uint16_t pattern) {
    W out = 0;
    for (std::size_t j = 0; j < sizeof(W) / 2; ++j) out |= static_cast<W>(static_cast<W>(pattern) << (16 * j));
    return out;
}

// count may be less than the bits in W, as for the key schedule's four bytes; the other positions
// stay zero. bytes[1] = 0x05 sets bit 1 of planes 0 and 2.
template <class W>
PlanesOf<W> toPlanes(const std::uint8_t* bytes, std::size_t count) {
    PlanesOf<W> p{};
    for (std::size_t k = 0; k < count; ++k)
        for (int b = 0; b < 8; ++b) p[b] |= static_cast<W>(static_cast<W>((bytes[k] >> b) & 1) << k);
    return p;
}

template <class W>
void fromPlanes(const PlanesOf<W>& p, std::uint8_t* bytes, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        std::uint8_t byte = 0;
        for (int b = 0; b < 8; ++b) byte |= static_cast<std::uint8_t>(((p[b] >> k) & 1) << b);
        bytes[k] = byte;
    }
}

// x^8 + x^4 + x^3 + x + 1 folds the high planes of a product back.
template <class W>
PlanesOf<W> reduce(std::array<W, 15>& c) {
    // Goes from the top down because a fold can land on planes that still need folding: plane 14
    // goes into 6, 7, 9 and 10, and 9 and 10 have their turn later.
    for (int k = 14; k >= 8; --k) {
        c[k - 8] ^= c[k];
        c[k - 7] ^= c[k];
        c[k - 5] ^= c[k];
        c[k - 4] ^= c[k];
    }
    PlanesOf<W> out;
    for (int b = 0; b < 8; ++b) out[b] = c[b];
    return out;
}

template <class W>
PlanesOf<W> gfMul(const PlanesOf<W>& a, const PlanesOf<W>& b) {
    std::array<W, 15> c{};
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) c[i + j] ^= a[i] & b[j];
    return reduce(c);
}

template <class W>
PlanesOf<W> gfSquare(const PlanesOf<W>& a) {  // linear over GF(2)
    std::array<W, 15> c{};
    for (int i = 0; i < 8; ++i) c[2 * i] = a[i];
    return reduce(c);
}

// x^254, the multiplicative inverse (0 stays 0).
template <class W>
PlanesOf<W> gfInverse(const PlanesOf<W>& x) {
    // The exponents add up to 240 + 12 + 2 = 254.
    auto x2 = gfSquare(x);
    auto x3 = gfMul(x2, x);
    auto x12 = gfSquare(gfSquare(x3));
    auto x15 = gfMul(x12, x3);
    auto x240 = gfSquare(gfSquare(gfSquare(gfSquare(x15))));
    return gfMul(gfMul(x240, x12), x2);
}

// The S-box as a formula: the field inverse, then an XOR of five of its bits and the constant
// 0x63. Byte 0 has inverse 0 and so gives 0x63.
template <class W>
PlanesOf<W> subBytes(const PlanesOf<W>& x) {
    auto inv = gfInverse(x);
    PlanesOf<W> s;
    for (int i = 0; i < 8; ++i) {
        s[i] = inv[i] ^ inv[(i + 4) % 8] ^ inv[(i + 5) % 8] ^ inv[(i + 6) % 8] ^ inv[(i + 7) % 8];
        if ((0x63 >> i) & 1) s[i] = static_cast<W>(~s[i]);
    }
    return s;
}

// Undoes the bit mixing first and then inverts, as inversion undoes itself. 0x63 mixes to 0x05,
// the constant clears that to 0, and 0 inverts to 0.
template <class W>
PlanesOf<W> invSubBytes(const PlanesOf<W>& s) {
    PlanesOf<W> b;
    for (int i = 0; i < 8; ++i) {
        b[i] = s[(i + 2) % 8] ^ s[(i + 5) % 8] ^ s[(i + 7) % 8];
        if ((0x05 >> i) & 1) b[i] = static_cast<W>(~b[i]);
    }
    return gfInverse(b);
}

// Rotates every 16-bit lane right by n (0 < n < 16).
template <class W>
W rotrLanes(W p, int n) {
    // The masks cut off bits that a shift carried in from the neighbouring lane: for n = 4 they
    // are 0x0FFF and 0xF000.
    return static_cast<W>(((p >> n) & lanes<W>(static_cast<std::uint16_t>(0xFFFF >> n))) |
                          ((p << (16 - n)) & lanes<W>(static_cast<std::uint16_t>(0xFFFF << (16 - n)))));
}

// Byte k = 4 × column + row, so row r's bits sit at 0x1111 << r and moving
// each row left by r columns rotates those bits right by 4r.
template <class W>
void shiftRows(PlanesOf<W>& planes, bool inverse) {
    for (W& p : planes) {
        W out = p & lanes<W>(0x1111);
        // Byte 5 is row 1 of column 1; the forward rotation by 4 brings its bit to position 1,
        // column 0. The inverse rotates by 12, the rest of the lane.
        for (int r = 1; r < 4; ++r) out |= rotrLanes<W>(p & lanes<W>(static_cast<std::uint16_t>(0x1111 << r)), inverse ? 16 - 4 * r : 4 * r);
        p = out;
    }
}

// Within each column, row r takes row r + n.
template <class W>
W rot(W p, int n) {
    // Each nibble of a lane is one column: for n = 1, bits 1 to 3 move down and bit 0 wraps to bit
    // 3.
    switch (n) {
    case 1: return static_cast<W>(((p >> 1) & lanes<W>(0x7777)) | ((p << 3) & lanes<W>(0x8888)));
    case 2: return static_cast<W>(((p >> 2) & lanes<W>(0x3333)) | ((p << 2) & lanes<W>(0xCCCC)));
    default: return static_cast<W>(((p >> 3) & lanes<W>(0x1111)) | ((p << 1) & lanes<W>(0xEEEE)));
    }
}

// Doubles every byte: the planes move up one place and the old top plane folds into bits 0, 1, 3
// and 4, so 0x80 becomes 0x1B.
template <class W>
PlanesOf<W> xtime(const PlanesOf<W>& t) {
    return {t[7], static_cast<W>(t[0] ^ t[7]), t[1], static_cast<W>(t[2] ^ t[7]), static_cast<W>(t[3] ^ t[7]), t[4], t[5], t[6]};
}

template <class W>
void mixColumns(PlanesOf<W>& a) {
    PlanesOf<W> t;
    for (int b = 0; b < 8; ++b) t[b] = a[b] ^ rot(a[b], 1);
    auto x = xtime(t);
    // Row r gets 2·(a_r + a_{r+1}) + a_{r+1} + a_{r+2} + a_{r+3}, the MixColumns sum with factors
    // 2, 3, 1, 1.
    for (int b = 0; b < 8; ++b) a[b] = x[b] ^ rot(a[b], 1) ^ rot(a[b], 2) ^ rot(a[b], 3);
}

template <class W>
void invMixColumns(PlanesOf<W>& a) {
    // InvMixColumns = MixColumns after adding 4·(a_r + a_{r+2}) to each row.
    PlanesOf<W> t;
    for (int b = 0; b < 8; ++b) t[b] = a[b] ^ rot(a[b], 2);
    auto w = xtime(xtime(t));
    // Leaves 5·a_r + 4·a_{r+2} in each row, which turns the factors 2, 3, 1, 1 of mixColumns into
    // 14, 11, 13, 9.
    for (int b = 0; b < 8; ++b) a[b] ^= w[b];
    mixColumns(a);
}

template <class W>
void addKey(PlanesOf<W>& a, const Planes& k) {
    for (int b = 0; b < 8; ++b) a[b] ^= lanes<W>(k[b]);
}

template <class W, class Keys>
void encryptPlanes(PlanesOf<W>& s, const Keys& keys, int rounds) {
    addKey(s, keys[0]);
    for (int r = 1; r <= rounds; ++r) {
        s = subBytes(s);
        shiftRows(s, false);
        if (r != rounds) mixColumns(s);
        addKey(s, keys[r]);
    }
}

// Each turn undoes the shift and substitution of round r + 1, then key r, then the column mix of
// round r; key 0 has no mix before it. The key comes off before invMixColumns because the schedule
// is the one encryption uses.
template <class W, class Keys>
void decryptPlanes(PlanesOf<W>& s, const Keys& keys, int rounds) {
    addKey(s, keys[rounds]);
    for (int r = rounds - 1; r >= 0; --r) {
        shiftRows(s, true);
        s = invSubBytes(s);
        addKey(s, keys[r]);
        if (r != 0) invMixColumns(s);
    }
}

}  // namespace

void cryptoWarning(std::string_view message) { std::fprintf(stderr, "[crypto] %.*s\n", static_cast<int>(message.size()), message.data()); }

std::optional<Aes> Aes::create(std::span<const std::uint8_t> key) {
    if (key.size() != 16 && key.size() != 24 && key.size() != 32) {
        cryptoWarning("INVALID: aes: invalid key size");
        return std::nullopt;
    }
    Aes aes;
    const int nk = static_cast<int>(key.size() / 4);
    // Keys of 4, 6 or 8 words give 10, 12 or 14 rounds, and so 44, 52 or 60 schedule words.
    aes.rounds_ = nk + 6;
    const int words = 4 * (aes.rounds_ + 1);
    std::vector<std::array<std::uint8_t, 4>> w(static_cast<std::size_t>(words));
    for (int i = 0; i < nk; ++i)
        for (int j = 0; j < 4; ++j) w[i][j] = key[4 * i + j];
    std::uint8_t rcon = 1;
    for (int i = nk; i < words; ++i) {
        std::array<std::uint8_t, 4> t = w[i - 1];
        // An 8-word key gets one more substitution halfway through each group, without the
        // rotation and rcon.
        if (i % nk == 0 || (nk > 6 && i % nk == 4)) {
            if (i % nk == 0) t = {t[1], t[2], t[3], t[0]};
            fromPlanes(subBytes(toPlanes<std::uint16_t>(t.data(), 4)), t.data(), 4);  // the same circuit as the rounds
            if (i % nk == 0) {
                t[0] ^= rcon;
                rcon = static_cast<std::uint8_t>((rcon << 1) ^ ((rcon >> 7) * 0x1B));
            }
        }
        for (int j = 0; j < 4; ++j) w[i][j] = w[i - nk][j] ^ t[j];
    }
    for (int r = 0; r <= aes.rounds_; ++r) aes.roundKeys_[r] = toPlanes<std::uint16_t>(w[4 * r].data(), 16);
    return aes;
}

Aes::Block Aes::encryptBlock(const Block& in) const {
    Planes s = toPlanes<std::uint16_t>(in.data(), 16);
    encryptPlanes(s, roundKeys_, rounds_);
    Block out;
    fromPlanes(s, out.data(), 16);
    return out;
}

Aes::Block Aes::decryptBlock(const Block& in) const {
    Planes s = toPlanes<std::uint16_t>(in.data(), 16);
    decryptPlanes(s, roundKeys_, rounds_);
    Block out;
    fromPlanes(s, out.data(), 16);
    return out;
}

void Aes::decryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) const {
    // Four blocks per pass in 64-bit planes; a short last pass is zero-padded.
    for (std::size_t at = 0; at < blocks; at += 4) {
        // Five blocks take a pass of 64 bytes and one of 16; the padding is not written to out.
        std::size_t count = std::min<std::size_t>(4, blocks - at) * 16;
        Planes4 s = toPlanes<std::uint64_t>(in + at * 16, count);
        decryptPlanes(s, roundKeys_, rounds_);
        fromPlanes(s, out + at * 16, count);
    }
}

namespace {

// Empty data passes, so with a 16-byte iv both CBC functions return an empty vector for it, not
// nullopt.
bool checkCbc(std::span<const std::uint8_t> data, std::span<const std::uint8_t> iv, const char* what) {
    if (data.size() % 16 != 0) {
        cryptoWarning(std::string("INVALID: cbc: ") + what + " must be a whole number of 16-byte blocks");
        return false;
    }
    if (iv.size() != 16) {
        cryptoWarning("INVALID: cbc: iv must be 128 bits");
        return false;
    }
    return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> cbcEncrypt(const Aes& cipher, std::span<const std::uint8_t> plaintext,
                                                    std::span<const std::uint8_t> iv) {
    if (!checkCbc(plaintext, iv, "plaintext")) return std::nullopt;
    std::vector<std::uint8_t> out(plaintext.size());
    // chain starts as the iv and then holds the last ciphertext block, so each block has to wait
    // for the one before.
    Aes::Block chain;
    std::copy(iv.begin(), iv.end(), chain.begin());
    for (std::size_t at = 0; at < plaintext.size(); at += 16) {
        for (int i = 0; i < 16; ++i) chain[i] ^= plaintext[at + i];
        chain = cipher.encryptBlock(chain);
        std::copy(chain.begin(), chain.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> cbcDecrypt(const Aes& cipher, std::span<const std::uint8_t> ciphertext,
                                                    std::span<const std::uint8_t> iv) {
    if (!checkCbc(ciphertext, iv, "ciphertext")) return std::nullopt;
    // Unlike encryption, CBC decryption of all blocks can run side by side.
    std::vector<std::uint8_t> out(ciphertext.size());
    cipher.decryptBlocks(ciphertext.data(), out.data(), ciphertext.size() / 16);
    // Needs the ciphertext intact, which holds because decryptBlocks wrote to out: byte 16 is
    // XORed with ciphertext byte 0.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] ^= i < 16 ? iv[i] : ciphertext[i - 16];
    return out;
}

}  // namespace qor::fw
