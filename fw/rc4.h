// RC4: only for reading PDFs encrypted by the legacy standard security
// handler. Broken as a cipher; never used to protect anything.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace qor::fw {

class Rc4 {
public:
    // A key of 1 to 256 bytes (longer keys use their first 256).
    explicit Rc4(std::span<const std::uint8_t> key);
    // XORs the key stream into `data` (encryption and decryption alike).
    void apply(std::span<std::uint8_t> data);

    static std::vector<std::uint8_t> crypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data);

private:
    std::array<std::uint8_t, 256> s_{};
    std::uint8_t i_ = 0, j_ = 0;
};

}  // namespace qor::fw
