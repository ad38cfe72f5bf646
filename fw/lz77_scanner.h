// The hash-chain scanner behind lz77::createScanner and the DEFLATE encoder,
// generic over the hash so the encoder's hash inlines into the hot loop.
// Internal to fw/.
#pragma once

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>
#include <vector>

#include "fw/lz77.h"

namespace qor::fw::lz77 {

// Two linked tables form the chains: head gives the newest position for a hash, prev the one
// before it, and -1 ends the chain. The window must be a power of two for the mask to work as a
// modulo. When the data is shorter than the window, prev may be as short as the data, since the
// mask then leaves positions unchanged.
struct ChainView {
    std::span<const std::int32_t> head;
    std::span<const std::int32_t> prev;  // indexed by position & (window - 1)
    std::size_t window;
};

struct Found {
    std::size_t len = 0;  // 0: none
    std::size_t dist = 0;
};

// Equal bytes of a and b, up to limit.
inline std::size_t matchLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) noexcept {
    std::size_t n = 0;
    // Compares eight bytes at a time while they fit under the limit; memcpy permits unaligned
    // addresses.
    while (n + 8 <= limit) {
        std::uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (const std::uint64_t diff = x ^ y) {
#if defined(__GNUC__) || defined(__clang__)
            // On a little-endian machine the lowest differing bit lies in the first differing
            // byte. If bytes 0 to 2 agree, the count of trailing zeros is 24 to 31, and dividing
            // by 8 gives 3. Elsewhere the byte loop below finds the spot.
            if constexpr (std::endian::native == std::endian::little)
                return n + static_cast<std::size_t>(__builtin_ctzll(diff)) / 8;
#endif
            break;
        }
        n += 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

// Best match at p longer than `beat`, walking at most `depth` candidates of
// the chain of hash h (p itself not yet entered).
inline Found searchMatch(std::span<const std::uint8_t> data, std::size_t p, std::uint32_t h, std::size_t beat,
                         std::size_t depth, const Options& o, const ChainView& chains) noexcept {
    const std::size_t n = data.size();
    const std::size_t limit = std::min(static_cast<std::size_t>(o.maxMatch), n - p);
    const auto nice = static_cast<std::size_t>(*o.niceLength);
    Found best;
    // No acceptable improvement is possible here. Past this line beat is below limit, which keeps
    // the reads at index beat inside the data.
    if (beat >= nice || beat >= limit) return best;
    const std::uint8_t* d = data.data();
    const std::uint8_t* cur = d + p;
    const std::size_t wmask = chains.window - 1;
    // Signed 64-bit arithmetic lets the -1 end mark and a negative c - skip be tested directly
    // instead of wrapping.
    const auto sp = static_cast<std::int64_t>(p);
    const auto window = static_cast<std::int64_t>(chains.window);
    std::int64_t c = chains.head[h];  // chain position
    std::int64_t skip = 0;            // with chainSkip: the candidate is c - skip
    for (std::size_t visited = 0; visited < depth; ++visited) {
        const std::int64_t s = c - skip;
        // Stops at the end of the chain, at a position not before p, or once the distance reaches
        // the window size. The largest distance is therefore window - 1, whose prev slot has not
        // been reused yet.
        if (c < 0 || c >= sp || s < 0 || sp - s >= window) break;
        const std::uint8_t* cand = d + s;
        // A longer match must agree at index beat, so testing that byte first rejects most
        // hopeless candidates without a full comparison. Needs beat to be at least 1.
        if (cand[beat] == cur[beat] && cand[beat - 1] == cur[beat - 1] && cand[0] == cur[0] && cand[1] == cur[1]) {
            const std::size_t len = matchLength(cand, cur, limit);
            if (len > beat) {
                beat = len;
                best.len = len;
                best.dist = static_cast<std::size_t>(sp - s);
                if (len >= nice || len >= limit) break;
                if (o.chainSkip) {
                    // Continue along the chain inside the match whose predecessor
                    // lies furthest back: the rarest sequence skips the most.
                    const std::size_t span = std::min(best.dist, len - 2);
                    std::int64_t gap = 0;
                    for (std::size_t j = 0; j < span; ++j) {
                        const std::int64_t q = s + static_cast<std::int64_t>(j);
                        const std::int64_t pq = chains.prev[static_cast<std::size_t>(q) & wmask];
                        if (pq >= 0 && q - pq > gap) {
                            // Say the match starts at s = 100, position 100 links to 90 and 102
                            // links to 40. The gap of 62 wins over 10, so c becomes 102 and skip
                            // 2; the step below then moves c to 40 and the next candidate is 38.
                            gap = q - pq;
                            c = q;
                            skip = static_cast<std::int64_t>(j);
                        }
                    }
                    if (gap == 0) break;  // no position inside the match has a predecessor
                }
            }
        }
        c = chains.prev[static_cast<std::size_t>(c) & wmask];
    }
    return best;
}

// Greedy or one-step lazy parsing over chains that cover the positions already passed. Between
// calls pos_ is the next byte to parse, and a match that did not fit into the caller's array waits
// in the held fields.
template <class Hash>
class ScannerImpl final : public Scanner {
public:
    // `o` must be normalized and outlive the scanner.
    ScannerImpl(std::span<const std::uint8_t> data, const Options& o, Hash hash)
        : data_(data), o_(o), hash_(hash), window_(std::size_t(1) << o.windowBits),
          head_(std::size_t(1) << o.hashBits, -1),
          prev_(std::min(window_, data.size()), -1),
          pos_(std::min(o.start, data.size())) {
        const auto minMatch = static_cast<std::size_t>(o.minMatch);
        hashable_ = data.size() >= minMatch;
        // The last position that still has minMatch bytes: 6 for ten bytes and minMatch 4. Hashing
        // beyond it would read past the end.
        lastHashed_ = hashable_ ? data.size() - minMatch : 0;
        // Enters the history before the start into the chains, so that matches can refer back to
        // it although it yields no tokens.
        if (hashable_)
            for (std::size_t p = 0; p < pos_ && p <= lastHashed_; ++p) insert(p, hash_(data_.data() + p));
    }

    std::size_t fill(std::int32_t* tokens, std::size_t maxTokens) override {
        std::size_t count = 0;
        if (held_ && count < maxTokens) {
            tokens[0] = heldLen_;
            tokens[1] = heldDist_;
            count = 1;
            held_ = false;
        }
        const std::size_t n = data_.size();
        const std::uint8_t* d = data_.data();
        const ChainView chains{head_, prev_, window_};
        const auto beat0 = static_cast<std::size_t>(o_.minMatch - 1);
        const auto depth = static_cast<std::size_t>(o_.chainDepth);
        while (count < maxTokens && pos_ < n) {
            // The tail is too short to hash and goes out as literals.
            if (!hashable_ || pos_ > lastHashed_) {
                tokens[2 * count] = 0;
                tokens[2 * count + 1] = d[pos_++];
                ++count;
                continue;
            }
            const std::uint32_t h = hash_(d + pos_);
            Found m;
            const std::int32_t first = head_[h];
            if (first >= 0 && pos_ - static_cast<std::size_t>(first) < window_)
                m = searchMatch(data_, pos_, h, beat0, depth, o_, chains);
            // Inserted after the search, so the position cannot find itself, and before the lazy
            // search, which may then use it at distance 1.
            insert(pos_, h);
            if (!m.len) {
                tokens[2 * count] = 0;
                tokens[2 * count + 1] = d[pos_++];
                ++count;
                continue;
            }
            if (o_.lazy && m.len < static_cast<std::size_t>(o_.maxLazy) && pos_ < lastHashed_) {
                // A match that is already good makes a better one less worthwhile, so the second
                // search visits a quarter of the candidates: 4 instead of 16, but at least 1.
                const std::size_t lazyDepth =
                    m.len >= static_cast<std::size_t>(o_.goodLength) ? std::max<std::size_t>(1, depth / 4) : depth;
                const std::uint32_t h1 = hash_(d + pos_ + 1);
                Found next;
                const std::int32_t first1 = head_[h1];
                if (first1 >= 0 && pos_ + 1 - static_cast<std::size_t>(first1) < window_)
                    next = searchMatch(data_, pos_ + 1, h1, m.len, lazyDepth, o_, chains);
                // The search had to beat m.len, so a result here is strictly longer. The current
                // byte becomes a literal and the scan moves to the later match, which is taken
                // without another lazy step.
                if (next.len) {
                    tokens[2 * count] = 0;
                    tokens[2 * count + 1] = d[pos_++];
                    ++count;
                    m = next;
                    insert(pos_, h1);
                }
            }
            // pos_ is already in the chains, so a match of length 6 at 100 adds 101 to 105, as far
            // as they can be hashed.
            const std::size_t end = std::min(pos_ + m.len - 1, lastHashed_);
            for (std::size_t q = pos_ + 1; q <= end; ++q) {
                // The head table can be far larger than the cache: ask for the
                // slot a few positions ahead before it is needed.
                if (q + kPrefetchAhead <= lastHashed_) prefetch(&head_[hash_(d + q + kPrefetchAhead)]);
                insert(q, hash_(d + q));
            }
            // The slot can be missing only when the lazy literal just took the last one. The match
            // is then held for the next call, while its positions are already inserted and pos_
            // moves past it.
            if (count < maxTokens) {
                tokens[2 * count] = static_cast<std::int32_t>(m.len);
                tokens[2 * count + 1] = static_cast<std::int32_t>(m.dist);
                ++count;
            } else {
                held_ = true;
                heldLen_ = static_cast<std::int32_t>(m.len);
                heldDist_ = static_cast<std::int32_t>(m.dist);
            }
            pos_ += m.len;
        }
        return count;
    }

    bool done() const override { return pos_ >= data_.size() && !held_; }

    // A held match is already counted in pos_, so its length is taken off: 50 with a held length
    // of 8 reports 42.
    std::size_t position() const override { return held_ ? pos_ - static_cast<std::size_t>(heldLen_) : pos_; }

private:
    static constexpr std::size_t kPrefetchAhead = 4;
    static void prefetch(const void* p) noexcept {
#if defined(__GNUC__) || defined(__clang__)
        __builtin_prefetch(p, 1);
#else
        (void)p;
#endif
    }
    void insert(std::size_t p, std::uint32_t h) noexcept {
        // The old head must be saved before it is overwritten, or the earlier part of the chain
        // would be lost.
        prev_[p & (window_ - 1)] = head_[h];
        head_[h] = static_cast<std::int32_t>(p);
    }

    std::span<const std::uint8_t> data_;
    const Options& o_;
    Hash hash_;
    // Must stay declared before prev_, whose size is computed from it during construction.
    std::size_t window_;
    std::vector<std::int32_t> head_;
    std::vector<std::int32_t> prev_;
    std::size_t pos_;
    std::size_t lastHashed_ = 0;
    bool hashable_ = false;
    bool held_ = false;
    std::int32_t heldLen_ = 0;
    std::int32_t heldDist_ = 0;
};

}  // namespace qor::fw::lz77
