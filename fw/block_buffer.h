// The input buffering that block hashes (MD5, SHA-256, SHA-512) share:
// whole blocks go to the compression function straight from the input, the
// rest waits in the hasher's buffer for the next update.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace qor::fw {

template <std::size_t BlockSize>
class BlockBuffer {
public:
    // Calls `compress(const std::uint8_t* block)` for each completed block.
    template <class Compress>
    void feed(std::span<const std::uint8_t> bytes, Compress&& compress) {
        const std::uint8_t* p = bytes.data();
        std::size_t n = bytes.size();
        length_ += n;
        if (buffered_) {
            std::size_t take = n < BlockSize - buffered_ ? n : BlockSize - buffered_;
            std::memcpy(buffer_.data() + buffered_, p, take);
            buffered_ += take;
            p += take;
            n -= take;
            if (buffered_ < BlockSize) return;
            compress(buffer_.data());
            buffered_ = 0;
        }
        for (; n >= BlockSize; p += BlockSize, n -= BlockSize) compress(p);
        if (n) std::memcpy(buffer_.data(), p, n);
        buffered_ = n;
    }

    std::size_t buffered() const noexcept { return buffered_; }
    std::uint64_t length() const noexcept { return length_; }  // bytes fed so far
    void reset() noexcept { buffered_ = 0, length_ = 0; }

private:
    std::array<std::uint8_t, BlockSize> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;
};

}  // namespace qor::fw
