// Brotli decoding (RFC 7932), whole stream in memory. The static dictionary
// is compiled in. Every failure is a CompressionError (fw/compress_error.h)
// whose message begins "brotli: ": EEOF for a stream cut short, EMAXOUT past
// the output limit, EBADSTREAM for anything the format forbids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fw/compress_error.h"

namespace qor::fw {

// Default bound on the decoded size: a few bytes of input may describe
// gigabytes of output.
inline constexpr std::size_t kBrotliMaxOutput = 256u << 20;

struct BrotliOptions {
    std::size_t maxOutput = kBrotliMaxOutput;  // EMAXOUT beyond it
};

// Decodes one Brotli stream. Bytes after its last meta-block are refused,
// as the format asks.
std::vector<std::uint8_t> brotliDecode(std::span<const std::uint8_t> in, const BrotliOptions& opts = {});

}  // namespace qor::fw
