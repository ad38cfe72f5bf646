// Raw DEFLATE (RFC 1951) decoding and encoding and the zlib framing of
// RFC 1950: one-shot, deferred and streaming forms. Every failure is a
// CompressionError (fw/compress_error.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "fw/checksum.h"
#include "fw/compress_error.h"

namespace qor::fw {

// Limits and fixed sizes of the format and of this implementation.
inline constexpr std::size_t kDeflateWindow = 32768;        // longest distance; streams keep this much history
inline constexpr std::size_t kStoredBlockMax = 65535;       // bytes in one stored block
inline constexpr std::size_t kDeflateBlockTokens = 16384;   // tokens per compressed block
inline constexpr std::size_t kDeflateStreamBatch = 65536;   // DeflateStream compresses once this much is pending
inline constexpr std::size_t kInflateMinBuffer = 65536;     // first output buffer, and growth step from empty

// Receives a stream's output; `final` is set on the last delivery.
using DataCallback = std::function<void(std::span<const std::uint8_t> bytes, bool final)>;

// ------------------------------------------------------------------ inflate

struct InflateOptions {
    // Largest number of output bytes, the dictionary excluded; EMAXOUT beyond it.
    std::optional<std::size_t> maxOutput;
    // Preset bytes that distances may reach into; its last 32,768 bytes count.
    std::span<const std::uint8_t> dictionary;
    // Called at the end with the input bytes consumed, rounded up to whole bytes.
    std::function<void(std::size_t consumed)> onEnd;
};

// Decodes one raw DEFLATE stream; bytes after its final block are ignored.
// An empty input gives an empty result.
std::vector<std::uint8_t> inflateSync(std::span<const std::uint8_t> in, const InflateOptions& opts = {});

// Decodes into the caller's buffer and returns the bytes written; fails with
// EBADSTREAM "output exceeds provided buffer" when the output does not fit.
// Bytes of `out` past the returned length may be overwritten (scratch).
std::size_t inflateInto(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                        const InflateOptions& opts = {});

// Deferred form: runs inflateSync when the result is first waited for. The
// input and dictionary are copied.
std::future<std::vector<std::uint8_t>> inflateAsync(std::span<const std::uint8_t> in, const InflateOptions& opts = {});

class InflateStream {
public:
    explicit InflateStream(DataCallback ondata = {}) : InflateStream(InflateOptions{}, std::move(ondata)) {}
    InflateStream(const InflateOptions& options, DataCallback ondata);
    ~InflateStream();
    InflateStream(InflateStream&&) noexcept;
    InflateStream& operator=(InflateStream&&) noexcept;

    // Decodes as far as the input allows and delivers what was produced since
    // the last delivery (once per push, even when empty). A final push that
    // does not reach the end of the final block fails with EEOF; any push
    // after the final one fails with ESTREAMEND.
    void push(std::span<const std::uint8_t> chunk, bool final = false);
    // The final block has been decoded.
    bool ended() const noexcept;
    // After the end: the input bytes that followed the stream.
    std::span<const std::uint8_t> rest() const noexcept;

    DataCallback ondata;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// ------------------------------------------------------------------ deflate

struct DeflateOptions {
    int level = 6;        // 0 (stored only) to 9; clamped
    bool lazy = false;    // try the next position before taking a match
    std::optional<int> mem;  // hash size 2^(12 + mem), at most 2^22; default from the input length
    // Preset bytes whose last 32,768 bytes may be referenced; the output carries no mark of them.
    std::span<const std::uint8_t> dictionary;
};

std::vector<std::uint8_t> deflateSync(std::span<const std::uint8_t> in, const DeflateOptions& opts = {});
std::future<std::vector<std::uint8_t>> deflateAsync(std::span<const std::uint8_t> in, const DeflateOptions& opts = {});

class DeflateStream {
public:
    explicit DeflateStream(DataCallback ondata = {}) : DeflateStream(DeflateOptions{}, std::move(ondata)) {}
    DeflateStream(const DeflateOptions& options, DataCallback ondata);
    ~DeflateStream();
    DeflateStream(DeflateStream&&) noexcept;
    DeflateStream& operator=(DeflateStream&&) noexcept;

    // Compresses once 65,536 bytes are pending or on the final push.
    void push(std::span<const std::uint8_t> chunk, bool final = false);
    // Compresses what is pending without ending the stream. No sync marker is
    // written: the delivered bytes may end inside a block.
    void flush();

    DataCallback ondata;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// ------------------------------------------------------------------ zlib

struct UnzlibOptions : InflateOptions {
    bool verify = true;  // compare the Adler-32 trailer with the output
};

std::vector<std::uint8_t> zlibSync(std::span<const std::uint8_t> in, const DeflateOptions& opts = {});
std::vector<std::uint8_t> unzlibSync(std::span<const std::uint8_t> in, const UnzlibOptions& opts = {});
// Decodes into the caller's buffer, as inflateInto.
std::size_t unzlibInto(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, const UnzlibOptions& opts = {});
std::future<std::vector<std::uint8_t>> zlibAsync(std::span<const std::uint8_t> in, const DeflateOptions& opts = {});
std::future<std::vector<std::uint8_t>> unzlibAsync(std::span<const std::uint8_t> in, const UnzlibOptions& opts = {});

// A missing callback is accepted: the output is dropped.
class ZlibStream {
public:
    explicit ZlibStream(DataCallback ondata = {}) : ZlibStream(DeflateOptions{}, std::move(ondata)) {}
    ZlibStream(const DeflateOptions& options, DataCallback ondata);
    ~ZlibStream();
    ZlibStream(ZlibStream&&) noexcept;
    ZlibStream& operator=(ZlibStream&&) noexcept;

    void push(std::span<const std::uint8_t> chunk, bool final = false);

    DataCallback ondata;

private:
    struct State;
    std::unique_ptr<State> state_;
};

class UnzlibStream {
public:
    explicit UnzlibStream(DataCallback ondata = {}) : UnzlibStream(UnzlibOptions{}, std::move(ondata)) {}
    UnzlibStream(const UnzlibOptions& options, DataCallback ondata);
    ~UnzlibStream();
    UnzlibStream(UnzlibStream&&) noexcept;
    UnzlibStream& operator=(UnzlibStream&&) noexcept;

    void push(std::span<const std::uint8_t> chunk, bool final = false);
    // Ends the stream without a trailer: the held-back bytes are decoded as
    // ordinary input and nothing is verified.
    void flush();

    DataCallback ondata;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace qor::fw
