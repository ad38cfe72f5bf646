// SHA-256 (FIPS 180-4): the digest of every input file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fw/block_buffer.h"

namespace qor::fw {

class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    Sha256() { reset(); }
    void reset();
    void update(std::span<const std::uint8_t> bytes);
    void update(std::string_view text) {
        update(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
    Digest finalize();  // the hasher is reset afterwards

    static Digest hash(std::span<const std::uint8_t> bytes);
    static Digest hash(std::string_view text);

private:
    void block(const std::uint8_t* p);
    std::array<std::uint32_t, 8> state_{};
    BlockBuffer<64> input_;
};

// Lower-case hexadecimal text of bytes.
std::string toHex(std::span<const std::uint8_t> bytes);
// SHA-256 of bytes as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::span<const std::uint8_t> bytes);

}  // namespace qor::fw
