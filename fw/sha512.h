// SHA-512 and SHA-384 (FIPS 180-4): the hashes of the PDF revision 6 password check.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fw/block_buffer.h"

namespace qor::fw {

class Sha512 {
public:
    // `truncated384` selects SHA-384: its own initial values and a 48-byte digest.
    explicit Sha512(bool truncated384 = false) : sha384_(truncated384) { reset(); }
    void reset();
    void update(std::span<const std::uint8_t> bytes);
    std::vector<std::uint8_t> finalize();  // 64 or 48 bytes; the hasher is reset afterwards

    static std::array<std::uint8_t, 64> hash(std::span<const std::uint8_t> bytes);
    static std::array<std::uint8_t, 48> hash384(std::span<const std::uint8_t> bytes);

private:
    void block(const std::uint8_t* p);
    bool sha384_;
    std::array<std::uint64_t, 8> state_{};
    BlockBuffer<128> input_;
};

}  // namespace qor::fw
