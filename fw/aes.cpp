#include "fw/aes.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace qor::fw {

namespace {

using Planes = std::array<std::uint16_t, 8>;

Planes toPlanes(const std::uint8_t* bytes, int count = 16) {
    Planes p{};
    for (int k = 0; k < count; ++k)
        for (int b = 0; b < 8; ++b) p[b] |= static_cast<std::uint16_t>(((bytes[k] >> b) & 1) << k);
    return p;
}

Aes::Block fromPlanes(const Planes& p) {
    Aes::Block out{};
    for (int k = 0; k < 16; ++k)
        for (int b = 0; b < 8; ++b) out[k] |= static_cast<std::uint8_t>(((p[b] >> k) & 1) << b);
    return out;
}

// x^8 + x^4 + x^3 + x + 1 folds the high planes of a product back.
Planes reduce(std::array<std::uint16_t, 15>& c) {
    for (int k = 14; k >= 8; --k) {
        c[k - 8] ^= c[k];
        c[k - 7] ^= c[k];
        c[k - 5] ^= c[k];
        c[k - 4] ^= c[k];
    }
    Planes out;
    for (int b = 0; b < 8; ++b) out[b] = c[b];
    return out;
}

Planes gfMul(const Planes& a, const Planes& b) {
    std::array<std::uint16_t, 15> c{};
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) c[i + j] ^= a[i] & b[j];
    return reduce(c);
}

Planes gfSquare(const Planes& a) {  // linear over GF(2)
    std::array<std::uint16_t, 15> c{};
    for (int i = 0; i < 8; ++i) c[2 * i] = a[i];
    return reduce(c);
}

// x^254, the multiplicative inverse (0 stays 0).
Planes gfInverse(const Planes& x) {
    Planes x2 = gfSquare(x);
    Planes x3 = gfMul(x2, x);
    Planes x12 = gfSquare(gfSquare(x3));
    Planes x15 = gfMul(x12, x3);
    Planes x240 = gfSquare(gfSquare(gfSquare(gfSquare(x15))));
    return gfMul(gfMul(x240, x12), x2);
}

Planes subBytes(const Planes& x) {
    Planes inv = gfInverse(x), s;
    for (int i = 0; i < 8; ++i) {
        s[i] = inv[i] ^ inv[(i + 4) % 8] ^ inv[(i + 5) % 8] ^ inv[(i + 6) % 8] ^ inv[(i + 7) % 8];
        if ((0x63 >> i) & 1) s[i] = static_cast<std::uint16_t>(~s[i]);
    }
    return s;
}

Planes invSubBytes(const Planes& s) {
    Planes b;
    for (int i = 0; i < 8; ++i) {
        b[i] = s[(i + 2) % 8] ^ s[(i + 5) % 8] ^ s[(i + 7) % 8];
        if ((0x05 >> i) & 1) b[i] = static_cast<std::uint16_t>(~b[i]);
    }
    return gfInverse(b);
}

std::uint16_t rotr16(std::uint16_t p, int n) { return static_cast<std::uint16_t>((p >> n) | (p << ((16 - n) & 15))); }

// Byte k = 4 × column + row, so row r's bits sit at 0x1111 << r and moving
// each row left by r columns rotates those bits right by 4r.
std::uint16_t shiftPlane(std::uint16_t p, bool inverse) {
    std::uint16_t out = p & 0x1111;
    for (int r = 1; r < 4; ++r) {
        auto row = static_cast<std::uint16_t>(p & (0x1111 << r));
        out |= rotr16(row, inverse ? 16 - 4 * r : 4 * r);
    }
    return out;
}

void shiftRows(Planes& p, bool inverse) {
    for (auto& plane : p) plane = shiftPlane(plane, inverse);
}

// Within each column, row r takes row r + n.
std::uint16_t rot(std::uint16_t p, int n) {
    switch (n) {
    case 1: return static_cast<std::uint16_t>(((p >> 1) & 0x7777) | ((p << 3) & 0x8888));
    case 2: return static_cast<std::uint16_t>(((p >> 2) & 0x3333) | ((p << 2) & 0xCCCC));
    default: return static_cast<std::uint16_t>(((p >> 3) & 0x1111) | ((p << 1) & 0xEEEE));
    }
}

Planes xtime(const Planes& t) {
    return {t[7], static_cast<std::uint16_t>(t[0] ^ t[7]), t[1], static_cast<std::uint16_t>(t[2] ^ t[7]),
            static_cast<std::uint16_t>(t[3] ^ t[7]), t[4], t[5], t[6]};
}

void mixColumns(Planes& a) {
    Planes t;
    for (int b = 0; b < 8; ++b) t[b] = a[b] ^ rot(a[b], 1);
    Planes x = xtime(t);
    for (int b = 0; b < 8; ++b) a[b] = x[b] ^ rot(a[b], 1) ^ rot(a[b], 2) ^ rot(a[b], 3);
}

void invMixColumns(Planes& a) {
    // InvMixColumns = MixColumns after adding 4·(a_r + a_{r+2}) to each row.
    Planes t;
    for (int b = 0; b < 8; ++b) t[b] = a[b] ^ rot(a[b], 2);
    Planes w = xtime(xtime(t));
    for (int b = 0; b < 8; ++b) a[b] ^= w[b];
    mixColumns(a);
}

void addKey(Planes& a, const Planes& k) {
    for (int b = 0; b < 8; ++b) a[b] ^= k[b];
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
    aes.rounds_ = nk + 6;
    const int words = 4 * (aes.rounds_ + 1);
    std::vector<std::array<std::uint8_t, 4>> w(static_cast<std::size_t>(words));
    for (int i = 0; i < nk; ++i)
        for (int j = 0; j < 4; ++j) w[i][j] = key[4 * i + j];
    std::uint8_t rcon = 1;
    for (int i = nk; i < words; ++i) {
        std::array<std::uint8_t, 4> t = w[i - 1];
        if (i % nk == 0 || (nk > 6 && i % nk == 4)) {
            if (i % nk == 0) t = {t[1], t[2], t[3], t[0]};
            Block sub = fromPlanes(subBytes(toPlanes(t.data(), 4)));  // the same circuit as the rounds
            for (int j = 0; j < 4; ++j) t[j] = sub[j];
            if (i % nk == 0) {
                t[0] ^= rcon;
                rcon = static_cast<std::uint8_t>((rcon << 1) ^ ((rcon >> 7) * 0x1B));
            }
        }
        for (int j = 0; j < 4; ++j) w[i][j] = w[i - nk][j] ^ t[j];
    }
    for (int r = 0; r <= aes.rounds_; ++r) aes.roundKeys_[r] = toPlanes(w[4 * r].data());
    return aes;
}

Aes::Block Aes::encryptBlock(const Block& in) const {
    Planes s = toPlanes(in.data());
    addKey(s, roundKeys_[0]);
    for (int r = 1; r <= rounds_; ++r) {
        s = subBytes(s);
        shiftRows(s, false);
        if (r != rounds_) mixColumns(s);
        addKey(s, roundKeys_[r]);
    }
    return fromPlanes(s);
}

Aes::Block Aes::decryptBlock(const Block& in) const {
    Planes s = toPlanes(in.data());
    addKey(s, roundKeys_[rounds_]);
    for (int r = rounds_ - 1; r >= 0; --r) {
        shiftRows(s, true);
        s = invSubBytes(s);
        addKey(s, roundKeys_[r]);
        if (r != 0) invMixColumns(s);
    }
    return fromPlanes(s);
}

namespace {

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
    std::vector<std::uint8_t> out(ciphertext.size());
    Aes::Block previous, block;
    std::copy(iv.begin(), iv.end(), previous.begin());
    for (std::size_t at = 0; at < ciphertext.size(); at += 16) {
        std::copy_n(ciphertext.begin() + static_cast<std::ptrdiff_t>(at), 16, block.begin());
        Aes::Block plain = cipher.decryptBlock(block);
        for (int i = 0; i < 16; ++i) out[at + i] = plain[i] ^ previous[i];
        previous = block;
    }
    return out;
}

}  // namespace qor::fw
