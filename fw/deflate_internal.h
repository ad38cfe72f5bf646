// Engines behind fw/deflate.h: the resumable decoder, the block encoder and
// the stream engines that the public stream classes and zlib framing share.
// Internal to fw/.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "fw/deflate.h"

namespace qor::fw::deflate_detail {

// Length and distance codes of the format (length symbol 285 is 258 with no
// extra bits) and the order of the code-length code lengths.
inline constexpr std::uint16_t kLenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                        31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr std::uint8_t kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                        2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr std::uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                         193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr std::uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
inline constexpr std::uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// ------------------------------------------------------------------ decoder

// Decode table entries (32 bits). Every entry describes a whole symbol from
// its first bit, also inside a subtable:
//   bits 0-7   bits to consume: code length plus extra bits
//   bits 8-11  code length (0: no code lands here)
//   bit 13     end of block            bit 14  subtable pointer
//   bit 15     exceptional: end of block, no code, an invalid symbol or a pointer
//   bits 16-30 literal byte, length or distance base, or subtable offset
//   bit 31     literal
// A pointer keeps the main table's width in bits 0-7 and the subtable's in 8-11.
inline constexpr std::uint32_t kEntryLiteral = 0x80000000u;
inline constexpr std::uint32_t kEntryExceptional = 0x8000u;
inline constexpr std::uint32_t kEntrySubtable = 0x4000u;
inline constexpr std::uint32_t kEntryEndOfBlock = 0x2000u;

inline constexpr unsigned kLitMainBits = 11;
inline constexpr unsigned kDistMainBits = 8;
// Main table plus the most subtables any code set can need: at most one per
// symbol longer than the main width, each at most 2^(15 - width) entries.
inline constexpr std::size_t kLitTableCapacity = (1u << kLitMainBits) + 288 * (1u << (15 - kLitMainBits));
inline constexpr std::size_t kDistTableCapacity = (1u << kDistMainBits) + 32 * (1u << (15 - kDistMainBits));

struct DecodeTable {
    const std::uint32_t* entries = nullptr;
    unsigned mainBits = 0;  // index width of the main part
    unsigned maxLen = 0;    // longest code: fewer input bits than this may be a partial code
};

// Where decoded bytes go: a growable vector or a fixed buffer of the caller.
struct OutputBuffer {
    std::uint8_t* data = nullptr;
    std::size_t len = 0;   // bytes written, a preset dictionary included
    std::size_t cap = 0;   // usable bytes: min(buffer size, limit - base, callerCap)
    std::vector<std::uint8_t>* vec = nullptr;  // growable storage, or null for a caller's buffer
    std::size_t callerCap = SIZE_MAX;          // a caller's buffer size (dictionary included)
    std::size_t base = 0;                      // bytes dropped from the front by stream window sliding
    std::size_t limit = SIZE_MAX;              // dictionary length plus maxOutput
};

class Inflater {
public:
    Inflater();
    ~Inflater();

    OutputBuffer out;

    // The unread input; bit positions count from its first byte.
    void setInput(const std::uint8_t* data, std::size_t size, std::size_t bitPos) noexcept {
        in_ = data;
        inLen_ = size;
        bitPos_ = bitPos;
    }
    std::size_t bitPos() const noexcept { return bitPos_; }

    // Decodes as far as the input allows. True once the final block has ended;
    // false when more input is needed (the position is then at the start of the
    // header or symbol that ran out).
    bool run();
    bool done() const noexcept { return phase_ == Phase::Done; }

    // Makes room for n more bytes: EMAXOUT past the limit, "output exceeds
    // provided buffer" past a caller's buffer, else grows the vector.
    void ensure(std::size_t n);

private:
    enum class Phase { Header, Stored, Huffman, Done };
    enum class Step { Ok, EndOfBlock, NeedInput };

    struct Tables;

    std::uint64_t peek(std::size_t pos) const noexcept;
    std::size_t bitsLeft() const noexcept { return inLen_ * 8 - bitPos_; }
    bool readHeader();
    bool readDynamicHeader();
    bool huffmanBlock();
    Step slowSymbol();
    void fastLoop();
    void grow(std::size_t needed);

    const std::uint8_t* in_ = nullptr;
    std::size_t inLen_ = 0;
    std::size_t bitPos_ = 0;
    Phase phase_ = Phase::Header;
    bool finalBlock_ = false;
    std::size_t storedRemaining_ = 0;
    DecodeTable lit_;
    DecodeTable dist_;
    std::unique_ptr<Tables> tables_;
};

// The engine of InflateStream: push returns the bytes produced since the
// previous delivery.
class StreamInflater {
public:
    explicit StreamInflater(const InflateOptions& options);
    std::span<const std::uint8_t> push(std::span<const std::uint8_t> chunk, bool final);
    // Frees what push returned last; call after delivering it.
    void slide();
    bool ended() const noexcept { return inf_.done(); }
    std::span<const std::uint8_t> rest() const noexcept { return rest_; }

private:
    Inflater inf_;
    std::vector<std::uint8_t> buffer_;
    std::vector<std::uint8_t> pending_;  // unread input
    std::size_t bitPos_ = 0;             // into pending_
    std::size_t emitted_ = 0;
    std::vector<std::uint8_t> rest_;
};

// ------------------------------------------------------------------ encoder

// A partial last byte carried from one encoder call into the next.
struct Carry {
    std::uint8_t byte = 0;
    unsigned bits = 0;
};

// Encodes data[start..] (the bytes before start are history that matches may
// reference) as DEFLATE blocks appended to out. A final call ends with a
// final block and a whole last byte; otherwise the partial byte goes to carry.
void encodeBlocks(std::span<const std::uint8_t> data, std::size_t start, const DeflateOptions& opts, bool final,
                  Carry& carry, std::vector<std::uint8_t>& out);

// The engine of DeflateStream: returns whether `out` should be delivered.
class StreamDeflater {
public:
    explicit StreamDeflater(const DeflateOptions& options);
    bool push(std::span<const std::uint8_t> chunk, bool final, std::vector<std::uint8_t>& out);
    bool flush(std::vector<std::uint8_t>& out);

private:
    bool compress(bool final, std::vector<std::uint8_t>& out);
    DeflateOptions options_;  // without the dictionary, which seeds history_
    std::vector<std::uint8_t> history_;
    std::vector<std::uint8_t> pending_;
    Carry carry_;
};

// The deferred forms: `run` (a one-shot call) on copies of the input and the
// dictionary when the result is first waited for.
template <class Options, class Run>
std::future<std::vector<std::uint8_t>> deferred(std::span<const std::uint8_t> in, const Options& opts, Run run) {
    std::vector<std::uint8_t> data(in.begin(), in.end());
    std::vector<std::uint8_t> dict(opts.dictionary.begin(), opts.dictionary.end());
    return std::async(std::launch::deferred,
                      [data = std::move(data), dict = std::move(dict), o = Options(opts), run]() mutable {
                          o.dictionary = dict;
                          return run(data, o);
                      });
}

// Last 32,768 bytes of a dictionary.
inline std::span<const std::uint8_t> windowOf(std::span<const std::uint8_t> dict) noexcept {
    return dict.size() > kDeflateWindow ? dict.subspan(dict.size() - kDeflateWindow) : dict;
}

}  // namespace qor::fw::deflate_detail
