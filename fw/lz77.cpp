/*
 * Turns bytes into LZ77 tokens and back. Options are first brought into range by normalize, then
 * makeScanner picks a scanner type for the built-in or the caller's hash. encodeTokens drains such
 * a scanner in one fill, encode pulls tokens in batches and reports them through callbacks, and
 * findMatch runs a single search over tables its caller has filled. decodeStream rebuilds bytes
 * from records. A scanner refers to the normalized options instead of copying them, so they must
 * live as long as it does.
 */
#include "fw/lz77.h"

#include <algorithm>
#include <stdexcept>

#include "fw/lz77_scanner.h"

namespace qor::fw::lz77 {

// Later limits build on earlier ones, so the order matters: maxMatch is raised to the final
// minMatch, and niceLength is held between the two. With minMatch 4 and maxMatch 258, an unset
// niceLength becomes 258 and a value of 2 becomes 4. Afterwards niceLength holds a value, which
// lets searchMatch dereference it unchecked.
Options normalize(const Options& options) {
    Options o = options;
    o.windowBits = std::clamp(o.windowBits, 1, 24);
    o.minMatch = std::max(o.minMatch, 3);
    o.maxMatch = std::max(o.maxMatch, o.minMatch);
    o.chainDepth = std::max(o.chainDepth, 1);
    o.hashBits = std::clamp(o.hashBits, 1, 22);
    o.niceLength = std::min(std::max(o.niceLength.value_or(o.maxMatch), o.minMatch), o.maxMatch);
    o.goodLength = std::min(o.goodLength, o.maxMatch);
    o.maxLazy = std::min(o.maxLazy, *o.niceLength);
    return o;
}

std::uint32_t defaultHash(std::span<const std::uint8_t> data, std::size_t p, int minMatch, int hashBits) noexcept {
    // Bytes past the end count as 0, so positions near the end can still be hashed. DefaultHashFn
    // yields the same value where the bytes exist, but reads them without this check.
    auto at = [&](std::size_t i) -> std::uint32_t { return i < data.size() ? data[i] : 0u; };
    std::uint32_t h = at(p) * 506832829u;
    h ^= at(p + 1) * 982451653u;
    h ^= at(p + 2) * 1610612741u;
    if (minMatch >= 4) h ^= at(p + 3) * 805306457u;
    return h >> (32 - hashBits);
}

namespace {

struct DefaultHashFn {
    int minMatch;
    int hashBits;
    std::uint32_t operator()(const std::uint8_t* d) const noexcept {
        std::uint32_t h = d[0] * 506832829u;
        h ^= d[1] * 982451653u;
        h ^= d[2] * 1610612741u;
        if (minMatch >= 4) h ^= d[3] * 805306457u;
        return h >> (32 - hashBits);
    }
};

struct CallerHashFn {
    const HashFn* fn;
    std::span<const std::uint8_t> data;
    std::uint32_t mask;
    std::uint32_t operator()(const std::uint8_t* d) const {
        // The scanner hands over a pointer, so the position is recovered as its distance from the
        // start of the data. The mask keeps the result inside the head table.
        return (*fn)(data, static_cast<std::size_t>(d - data.data())) & mask;
    }
};

std::unique_ptr<Scanner> makeScanner(std::span<const std::uint8_t> data, const Options& normalized) {
    if (normalized.hashFn) {
        const std::uint32_t mask = (std::uint32_t(1) << normalized.hashBits) - 1;
        return std::make_unique<ScannerImpl<CallerHashFn>>(data, normalized,
                                                           CallerHashFn{&normalized.hashFn, data, mask});
    }
    return std::make_unique<ScannerImpl<DefaultHashFn>>(data, normalized,
                                                        DefaultHashFn{normalized.minMatch, normalized.hashBits});
}

// Keeps the normalized options alive as long as a scanner that points into them.
class OwningScanner : public Scanner {
public:
    OwningScanner(std::span<const std::uint8_t> data, const Options& options)
        : options_(std::make_unique<Options>(normalize(options))), inner_(makeScanner(data, *options_)) {}
    std::size_t fill(std::int32_t* tokens, std::size_t maxTokens) override { return inner_->fill(tokens, maxTokens); }
    bool done() const override { return inner_->done(); }
    std::size_t position() const override { return inner_->position(); }

private:
    // Declared before inner_ so that it is built first and destroyed last. inner_ keeps a
    // reference to the pointed-to options.
    std::unique_ptr<Options> options_;
    std::unique_ptr<Scanner> inner_;
};

}  // namespace

std::size_t Scanner::fill(std::vector<std::int32_t>& tokens, std::size_t maxTokens) {
    const std::size_t at = tokens.size();
    // Makes room for the worst case, then cuts back to what was written: 10 integers and maxTokens
    // 4 grow to 18, and 3 tokens leave 16.
    tokens.resize(at + 2 * maxTokens);
    const std::size_t got = fill(tokens.data() + at, maxTokens);
    tokens.resize(at + 2 * got);
    return got;
}

std::unique_ptr<Scanner> createScanner(std::span<const std::uint8_t> data, const Options& options) {
    return std::make_unique<OwningScanner>(data, options);
}

Tokens encodeTokens(std::span<const std::uint8_t> data, const Options& options, std::vector<std::int32_t>* tokens) {
    const Options o = normalize(options);
    const std::size_t start = std::min(o.start, data.size());
    const std::size_t need = 2 * (data.size() - start);
    Tokens result;
    if (tokens && tokens->size() < need) throw std::length_error("lz77.encodeTokens: tokens buffer too small");
    std::vector<std::int32_t>& out = tokens ? *tokens : result.tokens;
    // The own array keeps its worst-case size, so result.count tells how much of it is meaningful.
    // Ten bytes give 20 integers, of which 3 tokens use the first 6.
    if (!tokens) out.assign(need, 0);
    auto scanner = makeScanner(data, o);
    // Every token covers at least one byte, so one fill takes everything.
    result.count = scanner->fill(out.data(), data.size() - start);
    if (tokens) result.tokens = *tokens;
    return result;
}

void encode(std::span<const std::uint8_t> data, const Options& options, const Callbacks& callbacks) {
    auto scanner = createScanner(data, options);
    std::vector<std::int32_t> tokens(2 * 4096);
    // Clamped just as the scanner clamps its own start, so the reported positions agree with it.
    std::size_t pos = std::min(normalize(options).start, data.size());
    while (!scanner->done()) {
        const std::size_t got = scanner->fill(tokens.data(), 4096);
        for (std::size_t i = 0; i < got; ++i) {
            const auto len = tokens[2 * i], second = tokens[2 * i + 1];
            if (len == 0) {
                if (callbacks.literal) callbacks.literal(pos);
                ++pos;
            } else {
                if (callbacks.match)
                    callbacks.match(pos, static_cast<std::size_t>(len), static_cast<std::size_t>(second));
                pos += static_cast<std::size_t>(len);
            }
        }
    }
}

std::optional<Match> findMatch(std::span<const std::uint8_t> data, std::size_t position,
                               std::span<const std::int32_t> head, std::span<const std::int32_t> prev,
                               const Options& options) {
    const Options o = normalize(options);
    // Too few bytes remain for a minimal match. Returning here also keeps the unchecked hash below
    // from reading past the end.
    if (position + static_cast<std::size_t>(o.minMatch) > data.size()) return std::nullopt;
    const std::size_t window = std::size_t(1) << o.windowBits;
    if (head.size() < (std::size_t(1) << o.hashBits) || prev.size() < std::min(window, data.size()))
        throw std::invalid_argument("lz77.findMatch: head or prev table too small");
    ChainView chains{head, prev, window};
    std::uint32_t h;
    if (o.hashFn)
        h = o.hashFn(data, position) & ((std::uint32_t(1) << o.hashBits) - 1);
    else
        h = DefaultHashFn{o.minMatch, o.hashBits}(data.data() + position);
    // Beating minMatch - 1 means that a match found has at least minMatch bytes.
    auto m = searchMatch(data, position, h, static_cast<std::size_t>(o.minMatch - 1),
                         static_cast<std::size_t>(o.chainDepth), o, chains);
    if (!m.len) return std::nullopt;
    return Match{m.len, m.dist};
}

std::size_t decodeStream(std::span<std::uint8_t> out, std::span<const Record> tokens) {
    std::size_t n = 0;
    for (const Record& r : tokens) {
        if (r.len == 0) {
            if (n >= out.size()) throw std::out_of_range("lz77.decodeStream: output full");
            out[n++] = r.lit;
            continue;
        }
        if (r.dist == 0 || r.dist > n) throw std::out_of_range("lz77.decodeStream: distance beyond output");
        if (r.len > out.size() - n) throw std::out_of_range("lz77.decodeStream: output full");
        // Copying byte by byte lets a match overlap its own output: distance 1 and length 5 repeat
        // the last byte five times.
        for (std::size_t i = 0; i < r.len; ++i, ++n) out[n] = out[n - r.dist];
    }
    return n;
}

}  // namespace qor::fw::lz77
