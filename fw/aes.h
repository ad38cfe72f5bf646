// AES (FIPS 197) with 128, 192 and 256-bit keys, and the CBC mode (NIST SP
// 800-38A) without padding. The cipher is bitsliced: the S-box is computed
// by a fixed boolean circuit over bit planes, never looked up in a table, so
// its running time does not depend on key or data.
//
// These primitives do not throw: a bad argument gives std::nullopt after one
// console warning prefixed "[crypto] INVALID:".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qor::fw {

class Aes {
public:
    using Block = std::array<std::uint8_t, 16>;

    // "[crypto] INVALID: aes: invalid key size" for a key of another length.
    static std::optional<Aes> create(std::span<const std::uint8_t> key);

    Block encryptBlock(const Block& in) const;
    Block decryptBlock(const Block& in) const;
    // Decrypts `blocks` consecutive 16-byte blocks (ECB), four at a time.
    void decryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) const;

private:
    using Planes = std::array<std::uint16_t, 8>;  // bit b of byte k is bit k of plane b
    Aes() = default;
    int rounds_ = 0;
    std::array<Planes, 15> roundKeys_{};
};

// CBC over whole 16-byte blocks ("[crypto] INVALID: cbc: ..." otherwise).
std::optional<std::vector<std::uint8_t>> cbcEncrypt(const Aes& cipher, std::span<const std::uint8_t> plaintext,
                                                    std::span<const std::uint8_t> iv);
std::optional<std::vector<std::uint8_t>> cbcDecrypt(const Aes& cipher, std::span<const std::uint8_t> ciphertext,
                                                    std::span<const std::uint8_t> iv);

// Writes one warning of the cryptographic primitives to the console.
void cryptoWarning(std::string_view message);

}  // namespace qor::fw
