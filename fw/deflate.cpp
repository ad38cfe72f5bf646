// DEFLATE encoding: an LZ77 scan in blocks of 16,384 tokens, each block sent
// stored, with the fixed codes or with its own codes, whichever the size
// estimate finds smallest.
#include <algorithm>
#include <cstring>

#include "fw/bitstream.h"
#include "fw/deflate_internal.h"
#include "fw/huffman.h"
#include "fw/lz77_scanner.h"

namespace qor::fw {

namespace deflate_detail {

namespace {

// Search effort for one compression level, copied into the LZ77 options. encodeBlocks deals with
// level 0 before it reads the table, so lookups use rows 1 to 9.
struct LevelParams {
    int chainDepth;
    int niceLength;
    int goodLength;
    int maxLazy;
};

// Unlisted values keep the LZ77 defaults (258).
constexpr LevelParams kLevels[10] = {
    {0, 0, 0, 0},        {4, 8, 258, 258},    {8, 16, 258, 258},  {16, 32, 258, 258},   {16, 16, 4, 4},
    {32, 32, 8, 16},     {128, 128, 8, 16},   {256, 128, 8, 32},  {1024, 258, 32, 128}, {4096, 258, 32, 258},
};

// Lookup tables that turn lengths and distances into DEFLATE codes without searching, plus the
// fixed codes in ready-to-send form.
struct CodeTables {
    std::uint8_t lengthCode[259];  // match length -> index into kLenBase (symbol - 257)
    // From distance 257 on, each code covers whole groups of 128, so d >> 7 is enough. Distance
    // 300 gives d = 299 and entry 256 + 2, code 16, which spans 257 to 384; the largest distance,
    // 32,768, lands on entry 511.
    std::uint8_t distCode[512];    // (distance - 1) < 256 ? [d] : [256 + (d >> 7)]
    std::uint8_t fixedLitLen[288];
    std::uint16_t fixedLitCode[288];
    std::uint8_t fixedDistLen[30];
    std::uint16_t fixedDistCode[30];
    CodeTables() {
        for (unsigned i = 0; i < 29; ++i) {
            // Index 8, for example, has base 11 and one extra bit, so it covers lengths 11 and 12.
            const unsigned hi = i == 28 ? 258 : kLenBase[i] + (1u << kLenExtra[i]) - 1;
            for (unsigned len = kLenBase[i]; len <= hi && len <= 258; ++len) lengthCode[len] = static_cast<std::uint8_t>(i);
        }
        lengthCode[258] = 28;  // 258 has its own symbol, 285
        lengthCode[0] = lengthCode[1] = lengthCode[2] = 0;
        for (unsigned c = 0; c < 30; ++c) {
            const unsigned lo = kDistBase[c] - 1u, hi = lo + (1u << kDistExtra[c]) - 1;
            for (unsigned d = lo; d <= hi; ++d) {
                if (d < 256)
                    distCode[d] = static_cast<std::uint8_t>(c);
                else
                    distCode[256 + (d >> 7)] = static_cast<std::uint8_t>(c);
            }
        }
        // All 288 symbols take part although 286 and 287 are never sent. With 152 codes of 8 bits
        // the 9-bit codes start at (48 + 152) * 2 = 400; leaving the last two out would shift
        // them.
        std::fill(fixedLitLen, fixedLitLen + 144, 8);
        std::fill(fixedLitLen + 144, fixedLitLen + 256, 9);
        std::fill(fixedLitLen + 256, fixedLitLen + 280, 7);
        std::fill(fixedLitLen + 280, fixedLitLen + 288, 8);
        std::fill(fixedDistLen, fixedDistLen + 30, 5);
        const auto lit = huffman::buildMap(fixedLitLen, 15, false);
        const auto dist = huffman::buildMap(fixedDistLen, 15, false);
        std::copy(lit.begin(), lit.end(), fixedLitCode);
        std::copy(dist.begin(), dist.end(), fixedDistCode);
    }
    unsigned dcode(unsigned dist) const noexcept {
        const unsigned d = dist - 1;
        return d < 256 ? distCode[d] : distCode[256 + (d >> 7)];
    }
};

// Built on first use; the language runs the constructor once even when several threads arrive
// together.
const CodeTables& codeTables() {
    static const CodeTables tables;
    return tables;
}

// Writes bits least significant first through a 64-bit accumulator into a
// byte vector that the caller has sized with reserve().
class BitWriter {
public:
    // Starts after the bytes already in `out`, with the carried bits of the previous call waiting
    // in the accumulator.
    BitWriter(std::vector<std::uint8_t>& out, Carry carry) : out_(out), pos_(out.size()), acc_(carry.byte), n_(carry.bits) {}

    void reserve(std::size_t bits) {
        // put() stores four bytes at a time without a bounds check, and the 16 spare bytes cover
        // that last word.
        const std::size_t need = pos_ + bits / 8 + 16;
        if (out_.size() < need) out_.resize(std::max(need, out_.size() * 2));
    }
    // Up to 32 bits at once.
    void put(std::uint32_t value, unsigned bits) noexcept {
        // Fewer than 32 bits are pending on entry, so up to 32 more fit in 64. `value` must have
        // no bits above `bits`, or they would be ORed into whatever follows.
        acc_ |= std::uint64_t(value) << n_;
        n_ += bits;
        if (n_ >= 32) {
            const auto word = static_cast<std::uint32_t>(acc_);
            std::uint8_t* p = out_.data() + pos_;
            p[0] = static_cast<std::uint8_t>(word);
            p[1] = static_cast<std::uint8_t>(word >> 8);
            p[2] = static_cast<std::uint8_t>(word >> 16);
            p[3] = static_cast<std::uint8_t>(word >> 24);
            pos_ += 4;
            acc_ >>= 32;
            n_ -= 32;
        }
    }
    // With 13 bits pending, 13 & 7 = 5 and three zero bits are added; on a boundary the outer mask
    // turns 8 into 0.
    void alignToByte() noexcept { put(0, (8 - (n_ & 7)) & 7); }
    // Whole bytes only; the caller has aligned.
    void putBytes(std::span<const std::uint8_t> bytes) {
        // Empties the accumulator first, since pending bytes belong ahead of the copied ones.
        flushWholeBytes();
        reserve(8 * bytes.size());
        if (!bytes.empty()) std::memcpy(out_.data() + pos_, bytes.data(), bytes.size());
        pos_ += bytes.size();
    }
    std::size_t bitPosition() const noexcept { return pos_ * 8 + n_; }
    void flushWholeBytes() noexcept {
        while (n_ >= 8) {
            out_[pos_++] = static_cast<std::uint8_t>(acc_);
            acc_ >>= 8;
            n_ -= 8;
        }
    }
    // Ends the output: the final call pads the last byte, others carry it.
    Carry finish(bool final) {
        // Room must exist before the flush writes; the resize afterwards cuts the vector back to
        // the bytes really produced.
        reserve(64);
        if (final) alignToByte();
        flushWholeBytes();
        out_.resize(pos_);
        // Fewer than eight bits are left, in the low end of the byte; a final call leaves none.
        return Carry{static_cast<std::uint8_t>(acc_), n_};
    }

private:
    std::vector<std::uint8_t>& out_;
    std::size_t pos_;
    std::uint64_t acc_;
    unsigned n_;
};

// A stored block is a 3-bit header, padding, the length, its complement and the raw bytes. The
// size must fit 16 bits, or it would run into the complement: 5 bytes give the word 0xFFFA0005. An
// empty span is valid and makes an empty block.
void writeStored(BitWriter& bw, std::span<const std::uint8_t> bytes, bool final) {
    bw.reserve(64 + 8 * bytes.size());
    bw.put(final ? 1 : 0, 3);
    bw.alignToByte();
    const auto len = static_cast<std::uint32_t>(bytes.size());
    bw.put(len | ((~len & 0xFFFF) << 16), 32);
    bw.putBytes(bytes);
}

struct RunLength {
    std::uint8_t sym;
    std::uint8_t extra;
};

// Run-length codes of the code lengths (symbols 0-15, 16 = repeat previous,
// 17 and 18 = runs of zeros).
std::size_t runLengths(const std::uint8_t* seq, std::size_t n, RunLength* out) {
    // `out` needs room for n entries, the worst case, since each entry covers at least one length.
    // 140 zeros become {18, 127} for 138 of them and two plain zeros.
    std::size_t k = 0;
    for (std::size_t i = 0; i < n;) {
        const std::uint8_t v = seq[i];
        std::size_t run = 1;
        while (i + run < n && seq[i + run] == v) ++run;
        i += run;
        if (v == 0) {
            while (run >= 11) {
                const std::size_t piece = std::min<std::size_t>(run, 138);
                out[k++] = {18, static_cast<std::uint8_t>(piece - 11)};
                run -= piece;
            }
            if (run >= 3) {
                out[k++] = {17, static_cast<std::uint8_t>(run - 3)};
                run = 0;
            }
            while (run--) out[k++] = {0, 0};
        } else {
            // Symbol 16 repeats the previous length, so the value itself goes first. Eight 8s
            // become {8, 0}, {16, 3} for six repeats, and one more {8, 0}.
            out[k++] = {v, 0};
            --run;
            while (run >= 3) {
                const std::size_t piece = std::min<std::size_t>(run, 6);
                out[k++] = {16, static_cast<std::uint8_t>(piece - 3)};
                run -= piece;
            }
            while (run--) out[k++] = {v, 0};
        }
    }
    return k;
}

constexpr unsigned kClExtra[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};

// Counts symbols, prices the three encodings, then writes the cheapest. Tokens are pairs: {0,
// byte} for a literal, {length, distance} for a match. `bytes` must be exactly the input these
// tokens cover, because a stored block sends it instead of them.
void writeBlock(BitWriter& bw, const std::int32_t* tokens, std::size_t count, std::span<const std::uint8_t> bytes,
                bool final) {
    const CodeTables& ct = codeTables();
    std::uint32_t litFreq[286] = {};
    std::uint32_t distFreq[30] = {};
    std::uint64_t extraBits = 0, distances = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t len = tokens[2 * i];
        if (len == 0) {
            ++litFreq[tokens[2 * i + 1]];
        } else {
            const unsigned lc = ct.lengthCode[len];
            ++litFreq[257 + lc];
            const unsigned dc = ct.dcode(static_cast<unsigned>(tokens[2 * i + 1]));
            ++distFreq[dc];
            extraBits += kLenExtra[lc] + kDistExtra[dc];
            ++distances;
        }
    }
    // Each block ends with symbol 256 once, so it needs a code even when there are no tokens.
    litFreq[256] = 1;

    // Size estimates in bits.
    const std::size_t a = (8 - ((bw.bitPosition() + 3) % 8)) % 8;
    // `a` is the padding after the three header bits: from bit position 6 the header ends at 9 and
    // 7 more reach 16. A block too big to store gets the maximum and cannot win.
    const std::uint64_t storedBits = bytes.size() <= kStoredBlockMax ? 8 * (5 + bytes.size()) + a : UINT64_MAX;
    // Three header bits, five per fixed distance code and the extra bits, which cost the same
    // under either set of codes.
    std::uint64_t fixedBits = 3 + 5 * distances + extraBits;
    for (unsigned s = 0; s < 286; ++s) fixedBits += std::uint64_t(litFreq[s]) * ct.fixedLitLen[s];

    const huffman::Tree lt = huffman::buildTree(litFreq, 15);
    const huffman::Tree dt = huffman::buildTree(distFreq, 15);
    // The lower limits match the header, which sends hlit - 257 and hdist - 1; without matches
    // there may be no distance lengths at all.
    const std::size_t hlit = std::max<std::size_t>(257, lt.t.size());
    const std::size_t hdist = std::max<std::size_t>(1, dt.t.size());
    // Zeros fill any gap left by a short tree. Both sets of lengths form one sequence, so a run
    // may cross from the first into the second.
    std::uint8_t seq[286 + 30] = {};
    std::copy(lt.t.begin(), lt.t.end(), seq);
    std::copy(dt.t.begin(), dt.t.end(), seq + hlit);
    RunLength rle[286 + 30];
    const std::size_t nrle = runLengths(seq, hlit + hdist, rle);
    std::uint32_t clFreq[19] = {};
    for (std::size_t i = 0; i < nrle; ++i) ++clFreq[rle[i].sym];
    // Limited to 7 because these lengths are themselves sent in three bits each.
    const huffman::Tree clt = huffman::buildTree(clFreq, 7);
    std::uint8_t clLens[19] = {};
    std::copy(clt.t.begin(), clt.t.end(), clLens);
    std::size_t hclen = 19;
    while (hclen > 4 && clLens[kCodeLengthOrder[hclen - 1]] == 0) --hclen;

    unsigned usedLit = 0, usedCl = 0;
    for (auto f : litFreq) usedLit += f != 0;
    for (auto f : clFreq) usedCl += f != 0;
    std::uint64_t dynamicBits = UINT64_MAX;
    // Own codes are considered only when both alphabets use at least two symbols. An empty block
    // has just symbol 256, so it goes out with fixed codes or stored.
    if (usedLit >= 2 && usedCl >= 2) {
        // 17 is the 3-bit block header plus the 5, 5 and 4 bits of the three counts.
        dynamicBits = 17 + 3 * hclen + extraBits;
        for (unsigned s = 0; s < 19; ++s) dynamicBits += std::uint64_t(clFreq[s]) * (clLens[s] + kClExtra[s]);
        for (std::size_t s = 0; s < lt.t.size(); ++s) dynamicBits += std::uint64_t(litFreq[s]) * lt.t[s];
        for (std::size_t s = 0; s < dt.t.size(); ++s) dynamicBits += std::uint64_t(distFreq[s]) * dt.t[s];
    }

    // Ties go to the simpler form: stored before fixed, fixed before own codes.
    if (storedBits <= fixedBits && storedBits <= dynamicBits) {
        writeStored(bw, bytes, final);
        return;
    }
    const bool useFixed = fixedBits <= dynamicBits;
    // put() does not check for room, so the whole block is reserved here from its estimate plus a
    // margin.
    bw.reserve((useFixed ? fixedBits : dynamicBits) + 64 + 64);

    std::uint16_t litCode[286];
    std::uint8_t litLen[286];
    std::uint16_t distCode[30];
    std::uint8_t distLen[30];
    if (useFixed) {
        // Bit 0 marks the last block and the two bits above it give the type: 1 for fixed codes
        // here, 2 for own codes below.
        bw.put(final ? 3 : 2, 3);
        std::copy(ct.fixedLitCode, ct.fixedLitCode + 286, litCode);
        std::copy(ct.fixedLitLen, ct.fixedLitLen + 286, litLen);
        std::copy(ct.fixedDistCode, ct.fixedDistCode + 30, distCode);
        std::copy(ct.fixedDistLen, ct.fixedDistLen + 30, distLen);
    } else {
        bw.put(final ? 5 : 4, 3);
        bw.put(static_cast<std::uint32_t>(hlit - 257), 5);
        bw.put(static_cast<std::uint32_t>(hdist - 1), 5);
        bw.put(static_cast<std::uint32_t>(hclen - 4), 4);
        for (std::size_t i = 0; i < hclen; ++i) bw.put(clLens[kCodeLengthOrder[i]], 3);
        const auto clCodes = huffman::buildMap(clLens, 7, false);
        for (std::size_t i = 0; i < nrle; ++i) {
            const unsigned s = rle[i].sym;
            bw.put(clCodes[s], clLens[s]);
            if (kClExtra[s]) bw.put(rle[i].extra, kClExtra[s]);
        }
        // The trees may stop before the end of their alphabets; symbols past that need length 0 to
        // get no code.
        std::fill(litLen, litLen + 286, 0);
        std::fill(distLen, distLen + 30, 0);
        std::copy(lt.t.begin(), lt.t.end(), litLen);
        std::copy(dt.t.begin(), dt.t.end(), distLen);
        const auto lc = huffman::buildMap(std::span<const std::uint8_t>(litLen, 286), 15, false);
        const auto dc = huffman::buildMap(std::span<const std::uint8_t>(distLen, 30), 15, false);
        std::copy(lc.begin(), lc.end(), litCode);
        std::copy(dc.begin(), dc.end(), distCode);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t len = tokens[2 * i];
        if (len == 0) {
            const auto b = static_cast<unsigned>(tokens[2 * i + 1]);
            bw.put(litCode[b], litLen[b]);
            continue;
        }
        const unsigned l = ct.lengthCode[len];
        const unsigned s = 257 + l;
        // Code and extra bits go out in one call, the code lowest. Length 14 is symbol 266 with
        // base 13, so its one extra bit is 1. The largest cases, 15 + 5 bits here and 15 + 13 for
        // a distance, stay within 32.
        bw.put(litCode[s] | ((static_cast<std::uint32_t>(len) - kLenBase[l]) << litLen[s]), litLen[s] + kLenExtra[l]);
        const auto dist = static_cast<std::uint32_t>(tokens[2 * i + 1]);
        const unsigned d = ct.dcode(dist);
        bw.put(distCode[d] | ((dist - kDistBase[d]) << distLen[d]), distLen[d] + kDistExtra[d]);
    }
    bw.put(litCode[256], litLen[256]);
}

struct DeflateHashFn {
    int hashBits;
    std::uint32_t operator()(const std::uint8_t* p) const noexcept { return lz77::deflateHash(p, hashBits); }
};

// Without `mem`, takes the smallest power of two that holds the input, within 12 to 20 bits:
// 100,000 bytes give 17. With it, the size is 12 + mem, held to 1 to 22.
int hashBitsFor(std::size_t n, const std::optional<int>& mem) {
    if (mem) return std::clamp(12 + *mem, 1, 22);
    int bits = 0;
    while ((std::size_t(1) << bits) < std::max<std::size_t>(n, 1)) ++bits;
    return std::clamp(bits, 12, 20);
}

}  // namespace

// Compresses data from `start` on and appends to `out`; the bytes before `start` are history that
// matches may refer to. `carry` brings in the unfinished byte of the previous call and takes out
// the new one.
void encodeBlocks(std::span<const std::uint8_t> data, std::size_t start, const DeflateOptions& opts, bool final,
                  Carry& carry, std::vector<std::uint8_t>& out) {
    const int level = std::clamp(opts.level, 0, 9);
    BitWriter bw(out, carry);
    start = std::min(start, data.size());
    if (level == 0) {
        // The loop below writes nothing for empty input, yet a finished stream needs a block
        // marked final.
        if (start == data.size() && final) writeStored(bw, {}, true);
        for (std::size_t p = start; p < data.size();) {
            const std::size_t n = std::min(kStoredBlockMax, data.size() - p);
            writeStored(bw, data.subspan(p, n), final && p + n == data.size());
            p += n;
        }
        carry = bw.finish(final);
        return;
    }
    const LevelParams& lp = kLevels[level];
    lz77::Options o;
    o.windowBits = 15;
    o.minMatch = 3;
    o.maxMatch = 258;
    o.chainSkip = true;
    o.lazy = opts.lazy;
    o.chainDepth = lp.chainDepth;
    o.niceLength = lp.niceLength;
    o.goodLength = lp.goodLength;
    o.maxLazy = lp.maxLazy;
    o.start = start;
    o.hashBits = hashBitsFor(data.size(), opts.mem);
    // Normalising may adjust hashBits, so the hash function is built from the result and not from
    // the value set above.
    o = lz77::normalize(o);
    lz77::ScannerImpl<DeflateHashFn> scanner(data, o, DeflateHashFn{o.hashBits});
    // One token array for every block; thread_local keeps threads apart.
    thread_local std::vector<std::int32_t> tokens(2 * kDeflateBlockTokens);
    // The body runs at least once, so even empty input gets a block: 3 + 7 = 10 bits with fixed
    // codes. The scanner's position before and after fill() gives the bytes the tokens stand for.
    for (;;) {
        const std::size_t from = scanner.position();
        const std::size_t count = scanner.fill(tokens.data(), kDeflateBlockTokens);
        const std::size_t to = scanner.position();
        const bool last = scanner.done();
        writeBlock(bw, tokens.data(), count, data.subspan(from, to - from), final && last);
        if (last) break;
    }
    carry = bw.finish(final);
}

// The dictionary becomes the first history, copied so that later calls do not rely on the caller's
// buffer; the option is then cleared.
StreamDeflater::StreamDeflater(const DeflateOptions& options) : options_(options) {
    const auto dict = windowOf(options.dictionary);
    history_.assign(dict.begin(), dict.end());
    options_.dictionary = {};
}

// Collects small chunks until a batch is full, because each compression starts a new block.
// Returns whether `out` is to be delivered.
bool StreamDeflater::push(std::span<const std::uint8_t> chunk, bool final, std::vector<std::uint8_t>& out) {
    pending_.insert(pending_.end(), chunk.begin(), chunk.end());
    if (final || pending_.size() >= kDeflateStreamBatch) return compress(final, out);
    out.clear();
    return false;
}

// Compresses whatever is pending without ending the stream. Up to seven bits may stay in carry_
// and come out with the next call.
bool StreamDeflater::flush(std::vector<std::uint8_t>& out) { return compress(false, out); }

bool StreamDeflater::compress(bool final, std::vector<std::uint8_t>& out) {
    // Taken before the append, so that old history serves for matches and only the new bytes are
    // encoded.
    const std::size_t start = history_.size();
    history_.insert(history_.end(), pending_.begin(), pending_.end());
    pending_.clear();
    out.clear();
    encodeBlocks(history_, start, options_, final, carry_, out);
    // Trimmed after encoding, keeping the window that the next batch can still refer to.
    if (history_.size() > kDeflateWindow)
        history_.erase(history_.begin(), history_.end() - static_cast<std::ptrdiff_t>(kDeflateWindow));
    // The final call reports true even with no bytes, so the receiver always learns of the end.
    return !out.empty() || final;
}

}  // namespace deflate_detail

std::vector<std::uint8_t> deflateSync(std::span<const std::uint8_t> in, const DeflateOptions& opts) {
    std::vector<std::uint8_t> out;
    deflate_detail::Carry carry;
    const auto dict = deflate_detail::windowOf(opts.dictionary);
    if (dict.empty()) {
        // Sets capacity and not size: BitWriter begins writing at out.size(), which must still be
        // 0.
        out.reserve(in.size() / 2 + 64);
        deflate_detail::encodeBlocks(in, 0, opts, true, carry, out);
    } else {
        // Matches can reach back only within one buffer, so the dictionary is placed in front and
        // encoding starts after it.
        std::vector<std::uint8_t> joined(dict.begin(), dict.end());
        joined.insert(joined.end(), in.begin(), in.end());
        deflate_detail::encodeBlocks(joined, dict.size(), opts, true, carry, out);
    }
    return out;
}

std::future<std::vector<std::uint8_t>> deflateAsync(std::span<const std::uint8_t> in, const DeflateOptions& opts) {
    // Captures nothing and works from the arguments it is handed, so it holds no reference to `in`
    // or `opts`.
    return deflate_detail::deferred(in, opts, [](std::span<const std::uint8_t> data, const DeflateOptions& o) {
        return deflateSync(data, o);
    });
}

// `out` is reused by each push and flush, so a receiver that needs the bytes beyond the callback
// must copy them.
struct DeflateStream::State {
    explicit State(const DeflateOptions& options) : engine(options) {}
    deflate_detail::StreamDeflater engine;
    std::vector<std::uint8_t> out;
    bool finished = false;
};

DeflateStream::DeflateStream(const DeflateOptions& options, DataCallback cb)
    : ondata(std::move(cb)), state_(std::make_unique<State>(options)) {}
// Defaulted here, where State is complete, because unique_ptr needs the full type to destroy it.
DeflateStream::~DeflateStream() = default;
// Moving leaves the source without a state, so it must not be pushed to or flushed afterwards.
DeflateStream::DeflateStream(DeflateStream&&) noexcept = default;
DeflateStream& DeflateStream::operator=(DeflateStream&&) noexcept = default;

void DeflateStream::push(std::span<const std::uint8_t> chunk, bool final) {
    if (!ondata) throw CompressionError(CompressErrc::NoHandler);
    if (state_->finished) throw CompressionError(CompressErrc::StreamEnd);
    // Set before any work, so the stream stays ended if compression or the callback throws, and a
    // push from inside the final callback is refused.
    if (final) state_->finished = true;
    if (state_->engine.push(chunk, final, state_->out)) ondata(state_->out, final);
}

void DeflateStream::flush() {
    if (!ondata) throw CompressionError(CompressErrc::NoHandler);
    if (state_->finished) throw CompressionError(CompressErrc::StreamEnd);
    // With less than a whole byte ready the callback is not called.
    if (state_->engine.flush(state_->out)) ondata(state_->out, false);
}

}  // namespace qor::fw
