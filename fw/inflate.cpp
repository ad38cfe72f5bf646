// DEFLATE decoding. The decoder is a loop over phases (block header, stored
// copy, Huffman data, done) that stops cleanly wherever the input runs out,
// so the one-shot call and the stream share it. Huffman data goes through a
// fast loop while at least 32 input bytes and 280 output bytes of room
// remain: a 64-bit bit buffer refilled a word at a time and two-level tables,
// with no bounds checks. Anything unusual there (end of block, an invalid
// code, a distance too far back) returns to the careful one-symbol path at
// the start of that symbol, so both paths give the same results and errors.
#include <algorithm>
#include <bit>
#include <cstring>

#include "fw/bitstream.h"
#include "fw/deflate_internal.h"

namespace qor::fw {

namespace deflate_detail {

namespace {

// Room the fast loop needs: three literals or one match of 258 bytes written
// eight bytes at a time, twice over for safety.
constexpr std::size_t kFastOutMargin = 280;
// The fast loop stops 16 bytes before the end of the input and starts by stepping over 7, so 32
// bytes on entry leave room for at least one pass.
constexpr std::size_t kFastInMargin = 32;
// How far ahead of the decoder a growable output is zeroed.
constexpr std::size_t kGrowStep = 256 * 1024;
// The first and smallest step: small outputs double from here.
constexpr std::size_t kFirstStep = 4096;

// Selects how makeEntry packs a symbol, since one table builder serves all three alphabets.
enum class Kind { LitLen, Dist, Precode };

// Needs 8 readable bytes at p; memcpy allows any alignment.
inline std::uint64_t load64le(const std::uint8_t* p) noexcept {
    std::uint64_t v = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, p, 8);
    } else {
        for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    }
    return v;
}

// Packs all a decode step needs into one word: the low byte is the bits to consume, extra bits
// included, bits 8 to 11 are the code length alone, and bits 16 to 30 are the literal, base or
// symbol. A length with base 11, one extra bit and a 7-bit code becomes (11 << 16) | (7 << 8) | 8.
inline std::uint32_t makeEntry(Kind kind, unsigned sym, unsigned len) noexcept {
    switch (kind) {
    case Kind::LitLen:
        if (sym < 256) return kEntryLiteral | (sym << 16) | (len << 8) | len;
        // Carries both flags, so the fast loop leaves on a single test; slowSymbol must therefore
        // test for end of block before it tests for exceptional.
        if (sym == 256) return kEntryExceptional | kEntryEndOfBlock | (len << 8) | len;
        if (sym <= 285) {
            const unsigned i = sym - 257;
            return (std::uint32_t(kLenBase[i]) << 16) | (len << 8) | (len + kLenExtra[i]);
        }
        // Keeps its code length, unlike an empty slot where that field is 0, so slowSymbol can
        // tell a complete but invalid code from one that may lack input.
        return kEntryExceptional | (len << 8) | len;  // 286, 287
    case Kind::Dist:
        if (sym < 30) return (std::uint32_t(kDistBase[sym]) << 16) | (len << 8) | (len + kDistExtra[sym]);
        return kEntryExceptional | (len << 8) | len;  // 30, 31
    case Kind::Precode:
        break;
    }
    return (sym << 16) | (len << 8) | len;
}

// Canonical decode table for the lengths; false when they over-subscribe the
// code space (such sets are refused; incomplete ones are kept, and their
// empty slots fail when a symbol lands there).
bool buildTable(const std::uint8_t* lens, unsigned n, Kind kind, unsigned tableBits, std::uint32_t* table,
                std::size_t capacity, DecodeTable& out) {
    // Lengths must be at most 15, as they index count directly, and n must fit the 320 slots of
    // `sorted`.
    unsigned count[16] = {};
    for (unsigned i = 0; i < n; ++i) ++count[lens[i]];
    // Unused symbols have length 0 and must not shift the first code of length 1.
    count[0] = 0;
    // `left` is the number of codes still free at each length. Lengths 1, 2, 2 give 1 and then 0,
    // a full set; lengths 1, 1, 1 give 2 - 3 = -1 and are refused.
    int left = 1;
    for (unsigned len = 1; len <= 15; ++len) {
        left = (left << 1) - static_cast<int>(count[len]);
        if (left < 0) return false;
    }
    // With no used symbol maxLen stays 0 and the table becomes a single empty slot. That is
    // accepted here, and decoding fails only if a symbol is actually looked up, as with a block of
    // literals that never uses its distance table.
    unsigned maxLen = 0;
    for (unsigned len = 15; len >= 1; --len)
        if (count[len]) {
            maxLen = len;
            break;
        }
    // The first code of each length follows from the counts alone. With one code of length 1, one
    // of length 2 and two of length 3, the first codes are 0, 10 and 110 in binary.
    std::uint32_t nextCode[16] = {};
    unsigned offs[16] = {};
    for (unsigned len = 1, code = 0, off = 0; len <= 15; ++len) {
        code = (code + count[len - 1]) << 1;
        nextCode[len] = code;
        offs[len] = off;
        off += count[len];
    }
    // A counting sort by length that keeps symbol order within a length, which is the order in
    // which canonical codes are handed out.
    std::uint16_t sorted[320];
    for (unsigned i = 0; i < n; ++i)
        if (lens[i]) sorted[offs[lens[i]]++] = static_cast<std::uint16_t>(i);

    // The main table shrinks when all codes are short, so a lookup has to mask with the mainBits
    // stored in the DecodeTable, not with the requested tableBits.
    const unsigned mainBits = std::min(tableBits, maxLen);
    const std::size_t mainSize = std::size_t(1) << mainBits;
    // An empty slot is the exceptional flag with a code length of 0, the value the decoding code
    // tests for.
    std::fill(table, table + mainSize, kEntryExceptional);
    const auto& rev = bitstream::rev();
    std::size_t used = mainSize;
    std::size_t subStart = 0;
    unsigned subBits = 0;
    std::size_t curPrefix = SIZE_MAX;
    // Codes of each length not yet placed, the current one included; the subtable sizing below
    // reads it, so it is decremented only after a code has been stored.
    unsigned remaining[16];
    std::copy(count, count + 16, remaining);
    unsigned idx = 0;
    for (unsigned len = 1; len <= maxLen; ++len) {
        for (unsigned k = 0; k < count[len]; ++k) {
            const unsigned sym = sorted[idx++];
            const std::uint32_t code = nextCode[len]++;
            // Codes are sent from their top bit but the bit buffer is read from its low end, so
            // the table is indexed by the reversed code. Code 110 of length 3 gives r = 3.
            const std::uint32_t r = rev[code] >> (15 - len);
            const std::uint32_t entry = makeEntry(kind, sym, len);
            if (len <= mainBits) {
                // The bits above the code can be anything, so the entry is repeated at each step
                // of 2^len. In a 32-slot table r = 3 with length 3 fills slots 3, 11, 19 and 27.
                for (std::size_t i = r; i < mainSize; i += std::size_t(1) << len) table[i] = entry;
            } else {
                // The first mainBits of the code choose the subtable. Canonical order keeps codes
                // with the same prefix next to each other, so only one subtable is open at a time.
                const std::size_t prefix = r & (mainSize - 1);
                if (prefix != curPrefix) {
                    // Smallest subtable that the codes still to come fill up.
                    unsigned curr = len - mainBits;
                    // `room` counts the codes the subtable can still take at the current width.
                    // With mainBits 9, one 10-bit code and two 11-bit codes, it starts at 2, drops
                    // to 1, and doubles to 2 at 11 bits, where maxLen ends the loop: subBits is 2,
                    // giving four slots.
                    int room = 1 << curr;
                    while (curr + mainBits < maxLen) {
                        room -= static_cast<int>(remaining[curr + mainBits]);
                        if (room <= 0) break;
                        ++curr;
                        room <<= 1;
                    }
                    subBits = curr;
                    subStart = used;
                    used += std::size_t(1) << subBits;
                    if (used > capacity) return false;  // cannot happen within the bounds above
                    std::fill(table + subStart, table + used, kEntryExceptional);
                    // In a link the fields mean something else: the value is the subtable's
                    // offset, bits 8 to 11 its index width and the low byte the bits to skip
                    // first. A link must be followed before codeLength or totalBits is used.
                    table[prefix] = kEntryExceptional | kEntrySubtable | (std::uint32_t(subStart) << 16) |
                                    (subBits << 8) | mainBits;
                    curPrefix = prefix;
                }
                // Within the subtable only the bits past the prefix count, so both the start and
                // the stride drop mainBits.
                for (std::size_t i = r >> mainBits; i < (std::size_t(1) << subBits); i += std::size_t(1) << (len - mainBits))
                    table[subStart + i] = entry;
            }
            --remaining[len];
        }
    }
    // The table is referenced, not copied, so the caller's array must outlive `out`. On a false
    // return `out` is left as it was.
    out.entries = table;
    out.mainBits = mainBits;
    out.maxLen = maxLen;
    return true;
}

// Does not know how many input bits are real: peek pads with zeros, so callers compare the code
// length with the bits available before trusting the entry.
inline std::uint32_t lookup(const DecodeTable& t, std::uint64_t bits) noexcept {
    std::uint32_t e = t.entries[bits & ((std::uint64_t(1) << t.mainBits) - 1)];
    if (e & kEntrySubtable)
        e = t.entries[((e >> 16) & 0x7FFF) + ((bits >> (e & 0xFF)) & ((std::uint64_t(1) << ((e >> 8) & 0xF)) - 1))];
    return e;
}

inline unsigned codeLength(std::uint32_t e) noexcept { return (e >> 8) & 0xF; }
inline unsigned totalBits(std::uint32_t e) noexcept { return e & 0xFF; }
// The mask drops the flag in the top bit. The largest distance base, 24577, still fits in 15 bits.
inline std::uint32_t entryValue(std::uint32_t e) noexcept { return (e >> 16) & 0x7FFF; }
// Base plus the extra bits that follow the code in `bits`.
inline std::size_t withExtra(std::uint32_t e, std::uint64_t bits) noexcept {
    // Keeps the code and its extra bits, then shifts the code away. With a 7-bit code, a total of
    // 8 and a base of 11, bit 7 is the extra bit and the result is 11 or 12.
    return entryValue(e) + static_cast<std::size_t>((bits & ((std::uint64_t(1) << totalBits(e)) - 1)) >> codeLength(e));
}

// The DecodeTable members point into the arrays of the same object, so a copy of this struct would
// still refer to the original's storage.
struct FixedTables {
    std::array<std::uint32_t, kLitTableCapacity> lit{};
    std::array<std::uint32_t, kDistTableCapacity> dist{};
    DecodeTable litTable, distTable;
    FixedTables() {
        // All 288 lengths are needed for a complete code, although 286 and 287 are not valid in
        // data; makeEntry marks those two as exceptional.
        std::uint8_t lens[288];
        std::fill(lens, lens + 144, 8);
        std::fill(lens + 144, lens + 256, 9);
        std::fill(lens + 256, lens + 280, 7);
        std::fill(lens + 280, lens + 288, 8);
        buildTable(lens, 288, Kind::LitLen, kLitMainBits, lit.data(), lit.size(), litTable);
        // Thirty 5-bit codes leave two of the 32 slots empty, and a code landing there is reported
        // as a bad distance.
        std::uint8_t dlens[30];
        std::fill(dlens, dlens + 30, 5);
        buildTable(dlens, 30, Kind::Dist, kDistMainBits, dist.data(), dist.size(), distTable);
    }
};

// Built once on first use, with initialisation synchronised by the language, and kept for the life
// of the program, so decoders can hold pointers into it.
const FixedTables& fixedTables() {
    static const FixedTables tables;
    return tables;
}

[[noreturn]] void fail(CompressErrc errc, const char* message = nullptr) {
    throw CompressionError(errc, message ? std::string(message) : std::string());
}

// Overlapping copies repeat the pattern, as the format requires.
inline void copyMatchFast(std::uint8_t* op, std::size_t dist, std::size_t length) noexcept {
    const std::uint8_t* src = op - dist;
    std::uint8_t* const end = op + length;
    // From distance 8 on, each 8-byte load reads only bytes that are already written, even when
    // source and destination overlap.
    if (dist >= 8) {
        // Writes up to 7 bytes past the end, inside the margin.
        do {
            std::uint64_t v;
            std::memcpy(&v, src, 8);
            std::memcpy(op, &v, 8);
            src += 8;
            op += 8;
        } while (op < end);
    } else if (dist == 1) {
        // The multiplication copies one byte into all eight positions: 0x41 becomes
        // 0x4141414141414141.
        const std::uint64_t v = 0x0101010101010101ull * *src;
        do {
            std::memcpy(op, &v, 8);
            op += 8;
        } while (op < end);
    } else {
        // For distances 2 to 7 a word load would pick up bytes this copy has not produced yet, so
        // it goes byte by byte.
        for (std::size_t i = 0; i < length; ++i) op[i] = src[i];
    }
}

}  // namespace

// Storage for the tables of a dynamic block, overwritten by the next one. The precode needs 128
// slots because its codes are at most 7 bits long.
struct Inflater::Tables {
    std::array<std::uint32_t, kLitTableCapacity> lit;
    std::array<std::uint32_t, kDistTableCapacity> dist;
    std::array<std::uint32_t, 128> precode;
};

// Left uninitialised on purpose: buildTable fills every slot a decode can
// reach, and zeroing 45 KB for every stream is a real cost when an archive
// holds many small entries.
Inflater::Inflater() : tables_(new Tables) {}
Inflater::~Inflater() = default;

// Returns at least 57 usable bits, since up to 7 are shifted out of the 64 loaded, and does not
// move the position. Bits past the end of the input read as zero, so callers check bitsLeft.
std::uint64_t Inflater::peek(std::size_t pos) const noexcept {
    const std::size_t byte = pos >> 3;
    std::uint64_t w = 0;
    if (byte + 8 <= inLen_) {
        w = load64le(in_ + byte);
    } else {
        for (std::size_t i = 0; i < 8 && byte + i < inLen_; ++i) w |= std::uint64_t(in_[byte + i]) << (8 * i);
    }
    return w >> (pos & 7);
}

// The vector's capacity follows the doubling policy; its size (the part the
// decoder may write) advances in steps, so memory is zeroed just ahead of use
// instead of all at once, and a reallocation copies only what is written.
void Inflater::grow(std::size_t needed) {
    std::vector<std::uint8_t>& v = *out.vec;
    // `base` counts output already slid out of the buffer, so limit - base is what the buffer may
    // hold before the output limit is reached.
    const std::size_t ceiling = std::min(out.limit - out.base, out.callerCap);
    if (needed > v.capacity()) {
        // Comparing with ceiling / 2 before doubling avoids overflow and lands exactly on the
        // ceiling.
        std::size_t capacity = v.capacity() ? v.capacity() : kInflateMinBuffer;
        while (capacity < needed && capacity < ceiling) capacity = capacity > ceiling / 2 ? ceiling : capacity * 2;
        v.reserve(std::min(capacity, ceiling));
    }
    // Small outputs double their writable size, large ones advance a step.
    const std::size_t advance = std::clamp(v.size(), kFirstStep, kGrowStep);
    // A size of 10,000 grows to 20,000, while 1 MiB grows by 256 KiB.
    const std::size_t step = v.size() > SIZE_MAX - advance ? SIZE_MAX : v.size() + advance;
    // `needed` wins over the step when larger. Clamping to the capacity keeps the resize from
    // reallocating, and clamping to the ceiling means a caller asking only for fast-loop room may
    // get less than it asked for.
    const std::size_t size = std::min({std::max(needed, step), v.capacity(), ceiling});
    if (size > v.size()) v.resize(size);
    // The reserve may have moved the storage, so pointers into the output taken before this call
    // are stale.
    out.data = v.data();
    out.cap = v.size();
}

// Returns with room for n more bytes or throws. Code that writes has to take its output pointer
// afterwards, because grow can move the buffer.
void Inflater::ensure(std::size_t n) {
    if (n <= out.cap - out.len) return;
    const std::size_t needed = out.len + n;
    // The output limit is tested before the caller's buffer size, so when both are exceeded the
    // error is MaxOut. The sum above may wrap, which the first test catches.
    if (out.len > SIZE_MAX - n || out.base > out.limit || needed > out.limit - out.base) fail(CompressErrc::MaxOut);
    // A fixed buffer has no vector to grow, so running past its capacity ends here.
    if (needed > out.callerCap || !out.vec) fail(CompressErrc::BadStream, "output exceeds provided buffer");
    grow(needed);
}

// Returns true once the final block is complete and false when more input is needed. Phase, bit
// position and remaining stored bytes persist, so a later call with more input carries on from
// there.
bool Inflater::run() {
    for (;;) {
        switch (phase_) {
        case Phase::Header:
            if (!readHeader()) return false;
            break;
        case Phase::Stored: {
            const std::size_t at = bitPos_ / 8;  // stored data starts on a byte boundary
            // Copies what has arrived. A block of 1000 bytes with 300 present leaves 700 owed and
            // returns false below; an empty block goes straight on to the next phase.
            const std::size_t n = std::min(storedRemaining_, inLen_ - at);
            if (n) {
                ensure(n);
                std::memcpy(out.data + out.len, in_ + at, n);
                out.len += n;
                bitPos_ += 8 * n;
                storedRemaining_ -= n;
            }
            if (storedRemaining_) return false;
            phase_ = finalBlock_ ? Phase::Done : Phase::Header;
            break;
        }
        case Phase::Huffman:
            if (!huffmanBlock()) return false;
            phase_ = finalBlock_ ? Phase::Done : Phase::Header;
            break;
        case Phase::Done:
            return true;
        }
    }
}

// Takes a whole block header or nothing: if the input ends inside it, bitPos_ goes back to `start`
// and the header is read again from there next time.
bool Inflater::readHeader() {
    const std::size_t start = bitPos_;
    if (bitsLeft() < 3) return false;
    const auto bits = static_cast<unsigned>(peek(bitPos_) & 7);
    const bool final = bits & 1;
    bitPos_ += 3;
    switch (bits >> 1) {
    case 0: {
        // Rounds up to a byte boundary: bit 3 becomes 8, and 8 stays 8. This works on resumed
        // input too, because the stream keeps whole bytes and passes a bit offset within the
        // first.
        bitPos_ = (bitPos_ + 7) & ~std::size_t(7);
        if (bitsLeft() < 32) {
            bitPos_ = start;
            return false;
        }
        const auto w = static_cast<std::uint32_t>(peek(bitPos_));
        const std::uint32_t len = w & 0xFFFF, nlen = w >> 16;
        // NLEN must be the 16-bit complement of LEN: 5 pairs with 0xFFFA.
        if (nlen != (~len & 0xFFFF)) fail(CompressErrc::BadStream, "stored block LEN/NLEN mismatch");
        bitPos_ += 32;
        storedRemaining_ = len;
        phase_ = Phase::Stored;
        break;
    }
    case 1: {
        const auto& fixed = fixedTables();
        lit_ = fixed.litTable;
        dist_ = fixed.distTable;
        phase_ = Phase::Huffman;
        break;
    }
    case 2:
        if (!readDynamicHeader()) {
            bitPos_ = start;
            return false;
        }
        phase_ = Phase::Huffman;
        break;
    default:
        fail(CompressErrc::BadBlock);
    }
    // Set only after the whole header has been accepted; run reads it when the block ends.
    finalBlock_ = final;
    return true;
}

// Returns false when input runs out at any point, leaving the rewind to readHeader; a definite
// format error throws instead.
bool Inflater::readDynamicHeader() {
    if (bitsLeft() < 14) return false;
    std::uint64_t w = peek(bitPos_);
    const unsigned hlit = static_cast<unsigned>(w & 31) + 257;
    const unsigned hdist = static_cast<unsigned>((w >> 5) & 31) + 1;
    const unsigned hclen = static_cast<unsigned>((w >> 10) & 15) + 4;
    // Five-bit fields could give up to 288 and 32 codes. This check also keeps the repeats below
    // inside `lens`, which has 286 + 30 slots.
    if (hlit > 286 || hdist > 30) fail(CompressErrc::BadStream, "too many length/distance codes");
    bitPos_ += 14;
    if (bitsLeft() < 3 * hclen) return false;
    std::uint8_t clens[19] = {};
    w = peek(bitPos_);
    // At most 19 lengths of 3 bits, 57 bits in all, which is exactly what one peek guarantees.
    for (unsigned i = 0; i < hclen; ++i) clens[kCodeLengthOrder[i]] = static_cast<std::uint8_t>((w >> (3 * i)) & 7);
    bitPos_ += 3 * hclen;
    // Precode lengths are at most 7, the table width given here, so no subtables arise and the
    // loop below can index the entries directly.
    DecodeTable pre;
    if (!buildTable(clens, 19, Kind::Precode, 7, tables_->precode.data(), tables_->precode.size(), pre))
        fail(CompressErrc::BadStream);

    std::uint8_t lens[286 + 30];
    const unsigned total = hlit + hdist;
    const std::uint64_t mask = (std::uint64_t(1) << pre.mainBits) - 1;
    for (unsigned i = 0; i < total;) {
        const std::size_t avail = bitsLeft();
        w = peek(bitPos_);
        const std::uint32_t e = pre.entries[w & mask];
        const unsigned clen = codeLength(e);
        if (clen == 0) {
            // With fewer bits left than the longest code, the empty slot may come from zero
            // padding, so wait for input; with enough bits the code is truly invalid.
            if (avail < pre.maxLen) return false;
            fail(CompressErrc::BadStream, "invalid code-length code");
        }
        if (clen > avail) return false;
        const unsigned sym = entryValue(e);
        if (sym < 16) {
            lens[i++] = static_cast<std::uint8_t>(sym);
            bitPos_ += clen;
            continue;
        }
        if (sym == 16 && i == 0) fail(CompressErrc::BadStream, "code-length repeat with no previous length");
        // Symbol 16 repeats the previous length 3 to 6 times, 17 writes 3 to 10 zeros and 18
        // writes 11 to 138. Symbol 18 with extra bits of 5 gives 16 zeros.
        const unsigned extra = sym == 16 ? 2 : sym == 17 ? 3 : 7;
        if (clen + extra > avail) return false;
        const unsigned x = static_cast<unsigned>((w >> clen) & ((1u << extra) - 1));
        const unsigned count = (sym == 18 ? 11 : 3) + x;
        // A repeat may run from the literal lengths into the distance lengths, since both sit in
        // one array, but not past their combined total.
        if (count > total - i) fail(CompressErrc::BadStream, "code-length repeat overruns the table");
        const std::uint8_t value = sym == 16 ? lens[i - 1] : 0;
        std::fill(lens + i, lens + i + count, value);
        i += count;
        bitPos_ += clen + extra;
    }
    if (!buildTable(lens, hlit, Kind::LitLen, kLitMainBits, tables_->lit.data(), tables_->lit.size(), lit_) ||
        !buildTable(lens + hlit, hdist, Kind::Dist, kDistMainBits, tables_->dist.data(), tables_->dist.size(), dist_))
        fail(CompressErrc::BadStream);
    return true;
}

// Alternates the two paths: the fast loop runs as far as its margins allow, then slowSymbol
// handles one symbol. That step guarantees progress after the fast loop stops at a symbol it
// cannot take, and is where errors are raised.
bool Inflater::huffmanBlock() {
    for (;;) {
        if (inLen_ - bitPos_ / 8 >= kFastInMargin) {
            if (out.cap - out.len < kFastOutMargin && out.vec) {
                const std::size_t ceiling = std::min(out.limit - out.base, out.callerCap);
                // At the ceiling no growth is tried, and slowSymbol finishes the output byte by
                // byte, raising the limit error only if a symbol really does not fit.
                if (out.cap < ceiling) grow(out.len + kFastOutMargin);
            }
            if (out.cap - out.len >= kFastOutMargin) fastLoop();
        }
        switch (slowSymbol()) {
        case Step::Ok:
            break;
        case Step::EndOfBlock:
            return true;
        case Step::NeedInput:
            return false;
        }
    }
}

// One symbol with every check; the reference behaviour the fast loop matches.
Inflater::Step Inflater::slowSymbol() {
    const std::size_t avail = bitsLeft();
    const std::uint64_t w = peek(bitPos_);
    const std::uint32_t e = lookup(lit_, w);
    const unsigned clen = codeLength(e);
    if (clen == 0) {
        // The same rule as in the dynamic header: an empty slot is an error only when enough real
        // bits were there to hold the longest code.
        if (avail < lit_.maxLen) return Step::NeedInput;
        fail(CompressErrc::BadSymbol);
    }
    if (clen > avail) return Step::NeedInput;
    if (e & kEntryLiteral) {
        ensure(1);
        out.data[out.len++] = static_cast<std::uint8_t>(entryValue(e));
        bitPos_ += clen;
        return Step::Ok;
    }
    if (e & kEntryEndOfBlock) {
        bitPos_ += clen;
        return Step::EndOfBlock;
    }
    if (e & kEntryExceptional) fail(CompressErrc::BadSymbol);
    const unsigned t = totalBits(e);
    if (t > avail) return Step::NeedInput;
    const std::size_t length = withExtra(e, w);

    const std::size_t avail2 = avail - t;
    const std::uint64_t w2 = peek(bitPos_ + t);
    const std::uint32_t d = lookup(dist_, w2);
    const unsigned dlen = codeLength(d);
    if (dlen == 0) {
        if (avail2 < dist_.maxLen) return Step::NeedInput;
        fail(CompressErrc::BadDistance);
    }
    if (dlen > avail2) return Step::NeedInput;
    if (d & kEntryExceptional) fail(CompressErrc::BadDistance);
    const unsigned t2 = totalBits(d);
    if (t2 > avail2) return Step::NeedInput;
    const std::size_t distance = withExtra(d, w2);
    // The buffer holds all output or at least the last 32,768 bytes, so this
    // is the same as comparing with everything produced.
    if (distance > out.len) fail(CompressErrc::BadDistance);
    ensure(length);
    std::uint8_t* op = out.data + out.len;
    const std::uint8_t* src = op - distance;
    // Byte by byte, so a match may read its own output: after "ab", distance 2 and length 5 append
    // "ababa".
    for (std::size_t i = 0; i < length; ++i) op[i] = src[i];
    out.len += length;
    bitPos_ += t + t2;
    return Step::Ok;
}

// Needs the margins huffmanBlock checks: 32 input bytes and 280 bytes of output room. Works on
// local copies of the position and output pointer and writes them back at the end, so each exit
// must leave them at a symbol boundary.
void Inflater::fastLoop() {
    const std::uint8_t* const inBase = in_;
    const std::uint8_t* ip = inBase + bitPos_ / 8;
    // One pass refills at most twice, each loading 8 bytes and advancing at most 7, so it reads no
    // further than 15 bytes past ip.
    const std::uint8_t* const ipEnd = inBase + inLen_ - 16;
    std::uint8_t* const obase = out.data;
    std::uint8_t* op = obase + out.len;
    // The most one pass writes is two literals, a match of 258 and 7 bytes of overrun, 267 in all,
    // which is within the margin.
    std::uint8_t* const opEnd = obase + out.cap - kFastOutMargin;

    std::uint64_t bitbuf = load64le(ip);
    ip += 7;
    // Eight bytes are loaded but only seven counted. The uncounted top bits equal the byte at ip,
    // so the next refill ORs in the same values.
    unsigned bitsleft = 56;
    bitbuf >>= bitPos_ & 7;
    bitsleft -= static_cast<unsigned>(bitPos_ & 7);

    const std::uint32_t* const lt = lit_.entries;
    const std::uint32_t* const dt = dist_.entries;
    const std::uint64_t lmask = (std::uint64_t(1) << lit_.mainBits) - 1;
    const std::uint64_t dmask = (std::uint64_t(1) << dist_.mainBits) - 1;

    // Tops the bit buffer up to 56..63 bits by loading a whole word.
#define QOR_REFILL()                                   \
    do {                                               \
        bitbuf |= load64le(ip) << bitsleft;            \
        ip += 7 - (bitsleft >> 3);                     \
        bitsleft |= 56;                                \
    } while (0)
#define QOR_CONSUME(n)      \
    do {                    \
        bitbuf >>= (n);     \
        bitsleft -= (n);    \
    } while (0)

    while (ip < ipEnd && op < opEnd) {
        // With 20 bits left the new word goes in above them, ip advances 7 - 2 = 5 bytes and the
        // count becomes 20 | 56 = 60, which is 20 plus the 40 new bits.
        QOR_REFILL();
        std::uint32_t e = lt[bitbuf & lmask];
        if (e & kEntryLiteral) {
            // Up to three literals fit in the 56 bits after a refill.
            QOR_CONSUME(totalBits(e));
            *op++ = static_cast<std::uint8_t>(e >> 16);
            e = lt[bitbuf & lmask];
            if (e & kEntryLiteral) {
                QOR_CONSUME(totalBits(e));
                *op++ = static_cast<std::uint8_t>(e >> 16);
                // Two literals use at most 30 of the 56 bits, so this lookup still sees real bits,
                // and its entry stays valid across the refill below, which only adds bits above
                // them.
                e = lt[bitbuf & lmask];
                if (e & kEntryLiteral) {
                    QOR_CONSUME(totalBits(e));
                    *op++ = static_cast<std::uint8_t>(e >> 16);
                    continue;
                }
            }
            QOR_REFILL();  // a length and distance take up to 48 bits
        }
        // A literal with a long code shows up only after the link is followed, hence the second
        // literal test inside.
        if (e & kEntrySubtable) {
            e = lt[((e >> 16) & 0x7FFF) + ((bitbuf >> (e & 0xFF)) & ((std::uint64_t(1) << ((e >> 8) & 0xF)) - 1))];
            if (e & kEntryLiteral) {
                QOR_CONSUME(totalBits(e));
                *op++ = static_cast<std::uint8_t>(e >> 16);
                continue;
            }
        }
        // Nothing of this symbol has been consumed yet, so slowSymbol starts on it again.
        if (e & kEntryExceptional) break;  // end of block, no code or symbol 286/287

        // Serves twice: withExtra needs the bits from before they are consumed, and the exits
        // below restore the buffer to the start of the length code.
        const std::uint64_t atLength = bitbuf;
        const unsigned t = totalBits(e);
        QOR_CONSUME(t);
        const std::size_t length = withExtra(e, atLength);

        std::uint32_t d = dt[bitbuf & dmask];
        if (d & kEntrySubtable)
            d = dt[((d >> 16) & 0x7FFF) + ((bitbuf >> (d & 0xFF)) & ((std::uint64_t(1) << ((d >> 8) & 0xF)) - 1))];
        // The length was already consumed, so it is put back; otherwise slowSymbol would read a
        // distance code as a literal or length.
        if (d & kEntryExceptional) {
            bitbuf = atLength;
            bitsleft += t;
            break;
        }
        const std::uint64_t atDist = bitbuf;
        const unsigned t2 = totalBits(d);
        QOR_CONSUME(t2);
        const std::size_t distance = withExtra(d, atDist);
        // Counts everything in the buffer before op, including a dictionary or earlier window kept
        // at the front.
        if (distance > static_cast<std::size_t>(op - obase)) {
            bitbuf = atLength;
            bitsleft += t + t2;
            break;
        }
        copyMatchFast(op, distance, length);
        op += length;
    }
#undef QOR_REFILL
#undef QOR_CONSUME
    out.len = static_cast<std::size_t>(op - obase);
    // Bits loaded minus bits unused. Starting at bit 13, ip is 1 + 7 = 8 and bitsleft 56 - 5 = 51,
    // giving 64 - 51 = 13 again.
    bitPos_ = static_cast<std::size_t>(ip - inBase) * 8 - bitsleft;
}

// The dictionary's length plus maxOutput, or no limit.
static std::size_t outputLimit(const InflateOptions& opts, std::size_t dictLength) {
    // The dictionary occupies the front of the buffer and counts in out.len, so the limit includes
    // it; the sum saturates instead of wrapping.
    if (!opts.maxOutput) return SIZE_MAX;
    return *opts.maxOutput > SIZE_MAX - dictLength ? SIZE_MAX : dictLength + *opts.maxOutput;
}

// Sets up `out` for a one-shot decode into `vec` (nullptr: into `fixed`).
static void prepareOneShot(Inflater& inf, std::span<const std::uint8_t> in, const InflateOptions& opts,
                    std::vector<std::uint8_t>* vec, std::span<std::uint8_t> fixed, std::span<const std::uint8_t> dict) {
    OutputBuffer& o = inf.out;
    o.limit = outputLimit(opts, dict.size());
    if (vec) {
        o.vec = vec;
        // Reserves about three times the input as a first guess; grow takes over if the output is
        // larger.
        const std::size_t guess = in.size() > SIZE_MAX / 3 ? SIZE_MAX : std::max(kInflateMinBuffer, 3 * in.size());
        std::size_t first = guess > SIZE_MAX - dict.size() ? SIZE_MAX : guess + dict.size();
        first = std::min({first, o.limit, o.callerCap});
        vec->reserve(first);
        // Zero only about what a small stream will write: a page of PDF
        // content is a few KiB, and zeroing a whole step for each showed up.
        const std::size_t start = in.size() > kGrowStep / 4 ? kGrowStep : std::max(kFirstStep, 4 * in.size());
        // Stays within the reserve above, so no second allocation, and covers the dictionary
        // copied in next.
        vec->resize(std::min(first, std::max(dict.size(), start)));
        o.data = vec->data();
        o.cap = vec->size();
        if (!dict.empty()) std::memcpy(o.data, dict.data(), dict.size());
        // Output starts after the dictionary, which lets distances reach back into it.
        o.len = dict.size();
    } else {
        o.vec = nullptr;
        o.data = fixed.data();
        o.callerCap = fixed.size();
        // With a smaller output limit the excess space is not writable, so ensure sees the
        // overflow and reports it.
        o.cap = std::min(fixed.size(), o.limit);
        o.len = 0;
    }
    inf.setInput(in.data(), in.size(), 0);
}

// ------------------------------------------------------------------ stream

StreamInflater::StreamInflater(const InflateOptions& options) {
    const auto dict = windowOf(options.dictionary);
    OutputBuffer& o = inf_.out;
    o.limit = outputLimit(options, dict.size());
    o.vec = &buffer_;
    buffer_.resize(std::min(std::max(kInflateMinBuffer, dict.size()), o.limit));
    o.data = buffer_.data();
    o.cap = buffer_.size();
    if (!dict.empty()) std::memcpy(o.data, dict.data(), dict.size());
    o.len = dict.size();
    emitted_ = dict.size();  // the dictionary counts as delivered
}

std::span<const std::uint8_t> StreamInflater::push(std::span<const std::uint8_t> chunk, bool final) {
    // After the final block all further bytes are trailing data, collected for rest().
    if (inf_.done()) {
        rest_.insert(rest_.end(), chunk.begin(), chunk.end());
    } else {
        // Decode straight from the chunk when nothing is left over.
        const bool direct = pending_.empty();
        // Leftover bytes must come before the new chunk, so here the chunk is appended and the
        // joined buffer decoded.
        if (!direct) pending_.insert(pending_.end(), chunk.begin(), chunk.end());
        const std::span<const std::uint8_t> view = direct ? chunk : std::span<const std::uint8_t>(pending_);
        inf_.setInput(view.data(), view.size(), bitPos_);
        const bool done = inf_.run();
        const std::size_t pos = inf_.bitPos();
        if (done) {
            const std::size_t used = bitstream::byteOffset(pos);
            // Copied before pending_ is cleared, because the view may point into it.
            rest_.assign(view.begin() + static_cast<std::ptrdiff_t>(std::min(used, view.size())), view.end());
            pending_.clear();
            bitPos_ = 0;
        } else {
            // Whole consumed bytes are dropped and a partly read one is kept: at bit 21 two bytes
            // go and decoding resumes at bit 5. The copy is made first because the view may point
            // into pending_.
            std::vector<std::uint8_t> left(view.begin() + static_cast<std::ptrdiff_t>(pos / 8), view.end());
            pending_.swap(left);
            bitPos_ = pos % 8;
        }
    }
    if (final && !inf_.done()) fail(CompressErrc::Eof);
    const OutputBuffer& o = inf_.out;
    // Covers only the output since the last slide and points into the buffer, so it holds only
    // until the next slide or push.
    return {o.data + emitted_, o.len - emitted_};
}

// To be called once the caller has finished with the span push returned, as it moves the bytes
// under it.
void StreamInflater::slide() {
    OutputBuffer& o = inf_.out;
    emitted_ = o.len;
    if (o.len > kDeflateWindow) {
        // Keeps the last window for later distances. With 100,000 bytes held, 67,232 are dropped
        // and added to base, so base + len is still the total and the output limit keeps counting.
        const std::size_t drop = o.len - kDeflateWindow;
        std::memmove(o.data, o.data + drop, kDeflateWindow);
        o.base += drop;
        o.len = kDeflateWindow;
        emitted_ = kDeflateWindow;
    }
    // Give back what a large push needed; the window fits in the first size.
    if (buffer_.size() > 4 * kInflateMinBuffer) {
        buffer_.resize(kInflateMinBuffer);
        buffer_.shrink_to_fit();
        // shrink_to_fit may move the storage, so the pointer is taken again.
        o.data = buffer_.data();
    }
    o.cap = std::min(buffer_.size(), o.limit - o.base);
}

}  // namespace deflate_detail

using deflate_detail::Inflater;

std::vector<std::uint8_t> inflateSync(std::span<const std::uint8_t> in, const InflateOptions& opts) {
    std::vector<std::uint8_t> result;
    // Empty input gives empty output, not an Eof error.
    if (in.empty()) {
        if (opts.onEnd) opts.onEnd(0);
        return result;
    }
    const auto dict = deflate_detail::windowOf(opts.dictionary);
    Inflater inf;
    deflate_detail::prepareOneShot(inf, in, opts, &result, {}, dict);
    if (!inf.run()) throw CompressionError(CompressErrc::Eof);
    // The vector is sized ahead of the decoder, so the zeroed tail beyond the real output is cut
    // first, then the dictionary in front.
    result.resize(inf.out.len);
    if (!dict.empty()) result.erase(result.begin(), result.begin() + static_cast<std::ptrdiff_t>(dict.size()));
    if (opts.onEnd) opts.onEnd(bitstream::byteOffset(inf.bitPos()));
    return result;
}

std::size_t inflateInto(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, const InflateOptions& opts) {
    if (in.empty()) {
        if (opts.onEnd) opts.onEnd(0);
        return 0;
    }
    const auto dict = deflate_detail::windowOf(opts.dictionary);
    Inflater inf;
    std::size_t len = 0;
    if (dict.empty()) {
        deflate_detail::prepareOneShot(inf, in, opts, nullptr, out, dict);
        if (!inf.run()) throw CompressionError(CompressErrc::Eof);
        len = inf.out.len;
    } else {
        // Distances may reach into the dictionary, so decode behind it and copy.
        std::vector<std::uint8_t> buffer;
        // Must be set before prepareOneShot, which reads it when sizing the buffer. It makes
        // output too large for `out` fail in the decoder, before the final copy.
        inf.out.callerCap = dict.size() + out.size();
        deflate_detail::prepareOneShot(inf, in, opts, &buffer, {}, dict);
        if (!inf.run()) throw CompressionError(CompressErrc::Eof);
        len = inf.out.len - dict.size();
        if (len) std::memcpy(out.data(), buffer.data() + dict.size(), len);
    }
    if (opts.onEnd) opts.onEnd(bitstream::byteOffset(inf.bitPos()));
    return len;
}

std::future<std::vector<std::uint8_t>> inflateAsync(std::span<const std::uint8_t> in, const InflateOptions& opts) {
    return deflate_detail::deferred(in, opts, [](std::span<const std::uint8_t> data, const InflateOptions& o) {
        return inflateSync(data, o);
    });
}

struct InflateStream::State {
    explicit State(const InflateOptions& options) : engine(options) {}
    deflate_detail::StreamInflater engine;
    // Set by a final push or an error, not by the end of the compressed data, so trailing bytes
    // can still be pushed after the last block.
    bool finished = false;
};

InflateStream::InflateStream(const InflateOptions& options, DataCallback cb)
    : ondata(std::move(cb)), state_(std::make_unique<State>(options)) {}
// Defaulted here, where State is complete, because unique_ptr needs the full type to delete it.
InflateStream::~InflateStream() = default;
InflateStream::InflateStream(InflateStream&&) noexcept = default;
InflateStream& InflateStream::operator=(InflateStream&&) noexcept = default;

void InflateStream::push(std::span<const std::uint8_t> chunk, bool final) {
    if (!ondata) throw CompressionError(CompressErrc::NoHandler);
    if (state_->finished) throw CompressionError(CompressErrc::StreamEnd);
    std::span<const std::uint8_t> produced;
    try {
        produced = state_->engine.push(chunk, final);
    } catch (...) {
        state_->finished = true;  // a failed stream takes no more input
        throw;
    }
    // Set before the callback runs, so a push made from inside the final callback is refused.
    if (final) state_->finished = true;
    // Called on each successful push, even with no new bytes. The span refers to the engine's
    // buffer, which slide then rearranges, so the callback must copy whatever it wants to keep.
    ondata(produced, final);
    state_->engine.slide();
}

bool InflateStream::ended() const noexcept { return state_->engine.ended(); }
std::span<const std::uint8_t> InflateStream::rest() const noexcept { return state_->engine.rest(); }

}  // namespace qor::fw
