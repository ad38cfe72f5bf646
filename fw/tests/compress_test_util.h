// Shared by the compression tests: seeded inputs of every kind the issue
// lists, and zlib as the reference (linked into the tests only).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "fw/deflate.h"

namespace qor::fw::testing {

using Bytes = std::vector<std::uint8_t>;

// A file that can't be opened gives an empty result, not an error.
inline Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Real English-like text (the CommonMark and GFM specifications).
inline const Bytes& sampleText() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const Bytes text = [] {
        Bytes t = readFile(std::string(QOR_DATA_DIR) + "/commonmark/spec.txt");
        const Bytes g = readFile(std::string(QOR_DATA_DIR) + "/gfm/spec.txt");
        t.insert(t.end(), g.begin(), g.end());
        return t;
    }();
    return text;
}

// This project's own C++ sources.
inline const Bytes& sampleSource() {
    // The sample changes whenever one of these sources does, so tests must not rely on its exact
    // size or bytes.
    static const Bytes code = [] {
        Bytes all;
        for (const char* name : {"fw/inflate.cpp", "fw/deflate.cpp", "fw/lz77_scanner.h", "fw/json.cpp", "fw/zlib.cpp"}) {
            const Bytes b = readFile(std::string(QOR_SOURCE_DIR) + "/" + name);
            all.insert(all.end(), b.begin(), b.end());
        }
        return all;
    }();
    return code;
}

// Keeps the low eight bits of one draw per byte. The standard fixes the generator's output, so a
// seed gives the same bytes on every platform.
inline Bytes randomBytes(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
}

// Runs of one byte with random lengths, some far longer than 258.
inline Bytes longRuns(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    Bytes b;
    while (b.size() < n) {
        // With only four values, neighbouring runs often share a byte and merge into one longer
        // than the 2000 drawn here.
        const auto value = static_cast<std::uint8_t>(rng() % 4);
        const std::size_t run = 1 + rng() % 2000;
        // The last run is trimmed so that the result has exactly n bytes.
        b.insert(b.end(), std::min(run, n - b.size()), value);
    }
    return b;
}

// Text cut and repeated to exactly n bytes.
inline Bytes textOfSize(const Bytes& source, std::size_t n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    Bytes b;
    b.reserve(n);
    while (b.size() < n) {
        // The source must not be empty, since its size is the divisor.
        const std::size_t at = rng() % source.size();
        // A piece ends at the end of the source, at the n bytes wanted or at a random length up to
        // 70000, whichever comes first. It is at least one byte long, so the loop always advances.
        const std::size_t len = std::min({source.size() - at, n - b.size(), std::size_t(1 + rng() % 70000)});
        b.insert(b.end(), source.begin() + static_cast<std::ptrdiff_t>(at),
                 source.begin() + static_cast<std::ptrdiff_t>(at + len));
    }
    return b;
}

// A mix of text and random bytes with short random-alphabet stretches.
inline Bytes mixed(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    Bytes b;
    const Bytes& text = sampleText();
    while (b.size() < n) {
        const std::size_t len = std::min<std::size_t>(1 + rng() % 5000, n - b.size());
        switch (rng() % 3) {
        case 0: {
            // The text must be longer than the piece, which can be 5000 bytes; otherwise the
            // divisor would be zero or wrap around.
            const std::size_t at = rng() % (text.size() - len);
            b.insert(b.end(), text.begin() + static_cast<std::ptrdiff_t>(at),
                     text.begin() + static_cast<std::ptrdiff_t>(at + len));
            break;
        }
        case 1:
            for (std::size_t i = 0; i < len; ++i) b.push_back(static_cast<std::uint8_t>(rng()));
            break;
        default:
            // Three letters give many short repeats without long runs, unlike the random bytes
            // above.
            for (std::size_t i = 0; i < len; ++i) b.push_back(static_cast<std::uint8_t>('a' + rng() % 3));
        }
    }
    return b;
}

struct NamedInput {
    std::string name;
    Bytes bytes;
};

// Every kind of input the differential tests cover, sizes across the 32 KiB
// and 64 KiB boundaries and up to several MiB.
inline std::vector<NamedInput> differentialInputs() {
    std::vector<NamedInput> v;
    v.push_back({"empty", {}});
    v.push_back({"one byte", {0x41}});
    v.push_back({"two bytes", {0x00, 0xFF}});
    v.push_back({"text", sampleText()});
    v.push_back({"source code", sampleSource()});
    {
        // Zeroing the structure leaves the allocator fields null, which makes zlib use its own;
        // they must be set before the init call.
        z_stream z{};
        deflateInit(&z, 9);
        // deflateBound covers the worst case, so one call with Z_FINISH can complete the stream.
        // The buffer is cut to the real size afterwards.
        Bytes packed(deflateBound(&z, sampleText().size()));
        // zlib's input pointer is not const by default, but the data is only read.
        z.next_in = const_cast<Bytef*>(sampleText().data());
        z.avail_in = static_cast<uInt>(sampleText().size());
        z.next_out = packed.data();
        z.avail_out = static_cast<uInt>(packed.size());
        deflate(&z, Z_FINISH);
        packed.resize(z.total_out);
        deflateEnd(&z);
        v.push_back({"already compressed", packed});
    }
    v.push_back({"long runs", longRuns(300000, 7)});
    v.push_back({"zeros 200000", Bytes(200000, 0)});
    v.push_back({"random 100000", randomBytes(100000, 11)});
    // Each input takes the next seed, from 101 to 127, so inputs of the same size still differ.
    std::uint64_t seed = 100;
    // One below, at and one above 32768 and 65536, then 131071, 131072 and 196609, which is three
    // times 65536 plus 1.
    for (std::size_t size : {32767u, 32768u, 32769u, 65535u, 65536u, 65537u, 131071u, 131072u, 196609u}) {
        v.push_back({"text " + std::to_string(size), textOfSize(sampleText(), size, ++seed)});
        v.push_back({"mixed " + std::to_string(size), mixed(size, ++seed)});
        v.push_back({"random " + std::to_string(size), randomBytes(size, ++seed)});
    }
    v.push_back({"text 3 MiB", textOfSize(sampleText(), 3 << 20, 4242)});
    v.push_back({"mixed 2 MiB", mixed(2 << 20, 4343)});
    return v;
}

// zlib as the reference. windowBits -15 is raw DEFLATE, 15 the zlib frame.
inline Bytes zlibCompress(const Bytes& in, int level, int windowBits) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&z, in.size()) + 16);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // The result is kept and checked only after deflateEnd, so the stream is freed before an
    // exception leaves the function.
    const int r = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (r != Z_STREAM_END) throw std::runtime_error("zlib deflate failed");
    return out;
}

// The decoded bytes, or nothing when zlib refuses the input.
inline std::optional<Bytes> zlibDecompress(const Bytes& in, int windowBits, std::size_t expected) {
    z_stream z{};
    inflateInit2(&z, windowBits);
    // The spare byte gives zlib room even when nothing is expected, and lets output one byte too
    // long show up as a wrong size. Anything longer can't finish and counts as refused.
    Bytes out(expected + 1);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int r = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    if (r != Z_STREAM_END) return std::nullopt;
    return out;
}

// Feeds `in` in chunks of the given sizes (cycled) and returns the output.
template <class Stream>
Bytes pushInChunks(Stream& stream, Bytes& sink, const Bytes& in, const std::vector<std::size_t>& sizes) {
    std::size_t at = 0, k = 0;
    // The loop below does not run for empty input, so the final push has to be made here.
    if (in.empty()) stream.push({}, true);
    while (at < in.size()) {
        // The list must not be empty and needs at least one size above zero, or the loop would
        // never advance.
        const std::size_t n = std::min(sizes[k++ % sizes.size()], in.size() - at);
        // The final flag is set just on the piece that reaches the end of the input.
        stream.push(std::span<const std::uint8_t>(in.data() + at, n), at + n == in.size());
        at += n;
    }
    // Nothing here writes to sink: the caller must have set up the stream to append to it. The
    // result is a copy and includes whatever sink held before.
    return sink;
}

// Sizes run from 1 to maxSize and are never zero, as pushInChunks needs; maxSize itself must not
// be zero.
inline std::vector<std::size_t> randomChunkSizes(std::uint64_t seed, std::size_t count, std::size_t maxSize) {
    std::mt19937_64 rng(seed);
    std::vector<std::size_t> sizes(count);
    for (auto& s : sizes) s = 1 + rng() % maxSize;
    return sizes;
}

// The error a call raises, as (errnum, message); (-1, "") when none.
template <class F>
std::pair<int, std::string> errorOf(F&& f) {
    // Only CompressionError is turned into a pair; other exceptions pass through to the test.
    try {
        f();
    } catch (const CompressionError& e) {
        return {e.errnum(), e.what()};
    }
    return {-1, ""};
}

}  // namespace qor::fw::testing
