// LZ77 match finding with hash chains, producing a token stream: pairs of
// 32-bit integers in one flat array, (0, byte) for a literal and
// (length, distance) with length >= 3 for a back-reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace qor::fw::lz77 {

// A caller's hash of the bytes at a position; masked to hashBits bits.
using HashFn = std::function<std::uint32_t(std::span<const std::uint8_t> data, std::size_t position)>;

struct Options {
    int windowBits = 16;     // at most 24; the window is 2^windowBits bytes
    int minMatch = 4;        // at least 3
    int maxMatch = 258;
    int chainDepth = 16;     // candidates visited per search, at least 1
    bool lazy = false;       // also try the next position before taking a match
    int hashBits = 17;       // at most 22
    std::optional<int> niceLength;  // stop searching at this length; default maxMatch
    int goodLength = 258;    // with lazy: search the next position less deeply after a match this long
    int maxLazy = 258;       // with lazy: only matches shorter than this try the next position
    bool chainSkip = false;  // follow the rarest hash chain inside the current best match
    std::size_t start = 0;   // positions before it are history only
    HashFn hashFn;           // none: the built-in multiplicative hash
};

// The options as every call uses them (limits and defaults applied).
Options normalize(const Options& options);

// The built-in hash of the bytes at p (3 or, with minMatch >= 4, 4 of them).
std::uint32_t defaultHash(std::span<const std::uint8_t> data, std::size_t p, int minMatch, int hashBits) noexcept;
// The DEFLATE encoder's hash: bytes p..p+2 as a 24-bit little-endian number
// times 2654435761, top hashBits bits.
inline std::uint32_t deflateHash(const std::uint8_t* p, int hashBits) noexcept {
    const std::uint32_t v = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16);
    return (v * 2654435761u) >> (32 - hashBits);
}

class Scanner {
public:
    virtual ~Scanner() = default;
    // Appends up to maxTokens tokens (2 * maxTokens integers) and returns how many.
    virtual std::size_t fill(std::int32_t* tokens, std::size_t maxTokens) = 0;
    std::size_t fill(std::vector<std::int32_t>& tokens, std::size_t maxTokens);
    // All input consumed and no match held back.
    virtual bool done() const = 0;
    // First position not yet covered by the tokens handed out.
    virtual std::size_t position() const = 0;
};

// The scanner keeps a view of `data`, which must outlive it.
std::unique_ptr<Scanner> createScanner(std::span<const std::uint8_t> data, const Options& options = {});

struct Tokens {
    std::vector<std::int32_t> tokens;
    std::size_t count = 0;  // token pairs
};
// Scans the whole input from `start`. A given tokens array must hold
// 2 * (length - start) integers.
Tokens encodeTokens(std::span<const std::uint8_t> data, const Options& options = {},
                    std::vector<std::int32_t>* tokens = nullptr);

struct Callbacks {
    std::function<void(std::size_t position)> literal;
    std::function<void(std::size_t position, std::size_t length, std::size_t distance)> match;
};
void encode(std::span<const std::uint8_t> data, const Options& options, const Callbacks& callbacks);

struct Match {
    std::size_t len = 0;
    std::size_t dist = 0;
};
// The best match at one position, given chain tables filled by the caller:
// `head` has 2^hashBits entries and `prev` is indexed by position modulo the
// window, both holding positions or -1 (std::invalid_argument when smaller).
std::optional<Match> findMatch(std::span<const std::uint8_t> data, std::size_t position,
                               std::span<const std::int32_t> head, std::span<const std::int32_t> prev,
                               const Options& options = {});

// A decoded token for decodeStream: a literal when len is 0.
struct Record {
    std::uint8_t lit = 0;
    std::size_t len = 0;
    std::size_t dist = 0;
};
// Expands the records into out and returns the length written; fails with
// std::out_of_range on a distance beyond what is written or a full out.
std::size_t decodeStream(std::span<std::uint8_t> out, std::span<const Record> tokens);

}  // namespace qor::fw::lz77
