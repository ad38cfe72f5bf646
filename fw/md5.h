// MD5 (RFC 1321): only for the key derivation of PDF's standard security
// handler, revisions 2 to 4. Not for anything that needs a secure hash.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fw/block_buffer.h"

namespace qor::fw {

class Md5 {
public:
    using Digest = std::array<std::uint8_t, 16>;

    Md5() { reset(); }
    void reset();
    void update(std::span<const std::uint8_t> bytes);
    Digest finalize();  // the hasher is reset afterwards

    static Digest hash(std::span<const std::uint8_t> bytes);

private:
    void block(const std::uint8_t* p);
    std::array<std::uint32_t, 4> state_{};
    BlockBuffer<64> input_;
};

}  // namespace qor::fw
