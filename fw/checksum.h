// CRC-32 (reflected polynomial 0xEDB88320, the ZIP and PNG checksum) and
// Adler-32 (the zlib checksum).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qor::fw {

// zlib conventions: start from 0 (CRC-32) or 1 (Adler-32) and pass the
// previous result to continue over more bytes.
std::uint32_t crc32(std::span<const std::uint8_t> data, std::uint32_t crc = 0);
std::uint32_t adler32(std::span<const std::uint8_t> data, std::uint32_t adler = 1);

// Accumulators: start empty, `append` adds bytes, `get` gives the checksum of
// everything appended so far.
class Crc32 {
public:
    Crc32& append(std::span<const std::uint8_t> bytes);
    std::uint32_t get() const noexcept { return ~state_; }
    void reset() noexcept { state_ = 0xFFFFFFFFu; }

private:
    std::uint32_t state_ = 0xFFFFFFFFu;  // complemented on `get`
};

class Adler32 {
public:
    Adler32& append(std::span<const std::uint8_t> bytes);
    std::uint32_t get() const noexcept;
    void reset() noexcept { a_ = 1, b_ = 0; }

private:
    // Both sums are kept folded below 2^20 and reduced modulo 65,521 only in `get`.
    std::uint32_t a_ = 1;
    std::uint32_t b_ = 0;
};

namespace checksum_detail {
// The two CRC-32 engines, on the raw (uncomplemented) register; tests run both.
std::uint32_t crc32Tables(std::uint32_t state, const std::uint8_t* p, std::size_t n) noexcept;
bool crc32ClmulAvailable() noexcept;
// Only when crc32ClmulAvailable(); falls back to the tables for the tail.
std::uint32_t crc32Clmul(std::uint32_t state, const std::uint8_t* p, std::size_t n) noexcept;
// Adler-32 without SIMD, the path of every other platform.
std::uint32_t adler32Scalar(std::uint32_t adler, const std::uint8_t* p, std::size_t n) noexcept;
// The byte table (entry i is the CRC of byte i), shared with other formats.
const std::uint32_t* crc32ByteTable() noexcept;
}  // namespace checksum_detail

}  // namespace qor::fw
