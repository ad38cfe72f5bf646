// Bit reading and prefix codes of the Brotli format (RFC 7932 sections 1.5
// and 3).
#include <algorithm>
#include <bit>
#include <cstring>

#include "fw/brotli_internal.h"

namespace qor::fw::brotli_detail {

// Reads bits from the input and uses them to rebuild and apply prefix codes. PrefixCode::read
// takes a code description from the BitReader, works out one length per symbol and hands the
// lengths to build, which fills the lookup tables that decode uses. A code must be read before it
// can decode symbols; after that only the reader's bit position moves, so one code can serve many
// decode calls. read itself decodes the lengths through a temporary PrefixCode. Errors leave
// through fail, which throws with the common message prefix.
void fail(CompressErrc errc, const std::string& what) { throwCompressionError(errc, "brotli: " + what); }

// ------------------------------------------------------------------ bits

std::uint32_t BitReader::peek(unsigned n) const noexcept {
    std::size_t byte = bitPos_ / 8;
    const unsigned shift = bitPos_ % 8;
    if (byte + 8 <= in_.size()) {  // one little-endian word holds the 24 + 7 bits asked for at most
        std::uint64_t word;
        std::memcpy(&word, in_.data() + byte, 8);
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        return static_cast<std::uint32_t>((word >> shift) & ((std::uint64_t{1} << n) - 1));
    }
    std::uint32_t value = 0;
    // Near the end of the input the value is gathered byte by byte. With shift 3, the first byte
    // gives its upper five bits and the second lands at bit 5. The 64-bit b keeps the high bits
    // that a 32-bit shift by got would lose.
    for (unsigned got = 0; got < n + shift; got += 8, ++byte) {
        const std::uint64_t b = byte < in_.size() ? in_[byte] : 0;
        value |= static_cast<std::uint32_t>((b << got) >> shift);
    }
    return n >= 32 ? value : value & ((1u << n) - 1);
}

void BitReader::skip(unsigned n) {
    // Checked before moving, so a failed skip leaves the position inside the input and
    // remainingBytes can't wrap around.
    if (bitPos_ + n > in_.size() * 8) fail(CompressErrc::Eof, "unexpected end of input");
    bitPos_ += n;
}

std::uint32_t BitReader::bits(unsigned n) {
    // Zeros that peek supplies past the end never reach the caller, because skip throws first.
    const std::uint32_t value = peek(n);
    skip(n);
    return value;
}

void BitReader::alignToByte() {
    // The outer modulo makes an aligned position need 0 bits, not 8; at bit 13 it gives 3.
    const unsigned pad = (8 - bitPos_ % 8) % 8;
    if (bits(pad) != 0) corrupt("non-zero padding bits");
}

void BitReader::copyBytes(std::size_t n, std::vector<std::uint8_t>& out) {
    const std::size_t at = bitPos_ / 8;
    // Comparing with the bytes left, rather than adding n to at, keeps a huge n from overflowing.
    if (n > in_.size() - at) fail(CompressErrc::Eof, "unexpected end of input");
    out.insert(out.end(), in_.begin() + static_cast<std::ptrdiff_t>(at),
               in_.begin() + static_cast<std::ptrdiff_t>(at + n));
    bitPos_ += n * 8;
}

// ------------------------------------------------------------------ codes

namespace {

// Order in which the code lengths of the code-length alphabet are stored.
constexpr std::uint8_t kCodeLengthOrder[18] = {1, 2, 3, 4, 0, 5, 17, 6, 16, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr unsigned kCodeLengthRepeat = 16;  // repeat the previous non-zero length
constexpr unsigned kCodeLengthZeros = 17;   // repeat a zero length

// The fixed variable-length code of the code-length code lengths (0..5).
unsigned readCodeLengthCodeLength(BitReader& in) {
    switch (in.bits(2)) {
    case 0: return 0;
    case 1: return 4;
    case 2: return 3;
    default:
        if (in.bits(1) == 0) return 2;
        return in.bits(1) == 0 ? 1 : 5;
    }
}

unsigned bitWidth(unsigned maxValue) noexcept {
    unsigned n = 0;
    while ((1u << n) <= maxValue) ++n;
    return n;
}

}  // namespace

// Lengths must be at most kMaxLength, as they index count_. Whether they form a complete code is
// for read to check. All earlier state is cleared, single_ included, so a caller that wants
// single_ must set it afterwards.
void PrefixCode::build(std::span<const std::uint8_t> lengths) {
    count_.fill(0);
    root_.fill(0);
    sorted_.clear();
    single_ = -1;
    for (std::uint8_t len : lengths) ++count_[len];
    count_[0] = 0;
    for (unsigned len = 1; len <= kMaxLength; ++len)
        for (std::size_t sym = 0; sym < lengths.size(); ++sym)
            if (lengths[sym] == len) sorted_.push_back(static_cast<std::uint16_t>(sym));

    // Canonical codes, first code of each length; codes are sent most
    // significant bit first, so the root table is indexed by their reversal.
    unsigned code = 0;
    std::size_t next = 0;
    for (unsigned len = 1; len <= kMaxLength; ++len) {
        for (unsigned i = 0; i < count_[len]; ++i, ++code, ++next) {
            // Longer codes still advance code and next; their root slots stay 0, which sends
            // decode to its bit-by-bit path.
            if (len > kRootBits) continue;
            unsigned reversed = 0;
            for (unsigned b = 0; b < len; ++b) reversed |= ((code >> b) & 1u) << (len - 1 - b);
            // A length is at least 1, so even symbol 0 gives a non-zero entry.
            const auto entry = static_cast<std::uint16_t>(sorted_[next] << 4 | len);
            // The bits above the code belong to whatever follows, so each combination of them gets
            // the entry. A 3-bit code reversed to 6 fills 6, 14, 22 and so on, 128 slots in all.
            for (unsigned fill = reversed; fill < root_.size(); fill += 1u << len) root_[fill] = entry;
        }
        // Lengths 1, 2, 3, 3 give the codes 0, 10, 110 and 111: after 0 the counter is 1, doubled
        // to 2, then 3, doubled to 6.
        code <<= 1;
    }
}

unsigned PrefixCode::decode(BitReader& in) const {
    if (single_ >= 0) return static_cast<unsigned>(single_);
    // The peek may run past the end of the input; skip then fails if the matched code itself
    // doesn't fit in what is left.
    if (const std::uint16_t entry = root_[in.peek(kRootBits)]) {
        in.skip(entry & 15u);
        return entry >> 4;
    }
    // No bits were consumed above, so this starts again at the code's first bit. first is the
    // lowest code of the current length and index the place of its symbol in sorted_.
    int code = 0, first = 0, index = 0;
    for (unsigned len = 1; len <= kMaxLength; ++len) {
        code |= static_cast<int>(in.bits(1));
        const int count = count_[len];
        if (code - count < first) return sorted_[static_cast<std::size_t>(index + code - first)];
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    corrupt("invalid prefix code");
}

void PrefixCode::read(BitReader& in, unsigned alphabetSize) {
    std::vector<std::uint8_t> lengths(alphabetSize, 0);
    const unsigned hskip = in.bits(2);
    if (hskip == 1) {
        // Simple code: up to four symbols with lengths fixed by their count.
        const unsigned nsym = in.bits(2) + 1;
        const unsigned width = bitWidth(alphabetSize - 1);
        std::uint16_t symbols[4];
        for (unsigned i = 0; i < nsym; ++i) {
            symbols[i] = static_cast<std::uint16_t>(in.bits(width));
            // The field width can hold more than the alphabet: 704 symbols need 10 bits, which
            // reach 1023.
            if (symbols[i] >= alphabetSize) corrupt("symbol outside the alphabet");
            for (unsigned j = 0; j < i; ++j)
                if (symbols[j] == symbols[i]) corrupt("repeated symbol in a simple prefix code");
        }
        // Rows 1 to 4 each fill the code space exactly, so simple codes need no completeness
        // check.
        static constexpr std::uint8_t kSimpleLengths[5][4] = {{0, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 2, 0},
                                                              {2, 2, 2, 2}, {1, 2, 3, 3}};
        if (nsym == 1) {
            build(lengths);
            // Set after build, which resets it. Decoding this symbol then consumes no bits.
            single_ = symbols[0];
            return;
        }
        // The extra bit is read only for four symbols, choosing between lengths 2, 2, 2, 2 and 1,
        // 2, 3, 3.
        const unsigned shape = nsym == 4 && in.bits(1) ? 4 : nsym - 1;
        for (unsigned i = 0; i < nsym; ++i) lengths[symbols[i]] = kSimpleLengths[shape][i];
        build(lengths);
        return;
    }

    // Complex code: the lengths themselves are prefix-coded.
    std::uint8_t codeLengthLengths[18] = {};
    int space = 32, used = 0;
    // hskip leaves the first entries of the order at zero. A length n takes 32 >> n units, so two
    // lengths of 1 use up the space and end the list early.
    for (unsigned i = hskip; i < 18 && space > 0; ++i) {
        const unsigned len = readCodeLengthCodeLength(in);
        codeLengthLengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(len);
        if (len != 0) {
            space -= 32 >> len;
            ++used;
        }
    }
    // A lone length can't fill the space and is allowed; otherwise units left over or a negative
    // balance are refused, as is a list with no lengths.
    if (used != 1 && space != 0) corrupt("invalid code length code");
    PrefixCode lengthCode;
    lengthCode.build(codeLengthLengths);
    if (used == 1)
        lengthCode.single_ = static_cast<int>(std::find_if(std::begin(codeLengthLengths), std::end(codeLengthLengths),
                                                           [](std::uint8_t l) { return l != 0; }) -
                                              std::begin(codeLengthLengths));

    // A repeat code that comes before any non-zero length repeats 8.
    unsigned sym = 0, previous = 8, repeat = 0, repeatLength = 0;
    space = 32768;
    // Once the space is used up the remaining symbols keep length 0.
    while (sym < alphabetSize && space > 0) {
        const unsigned c = lengthCode.decode(in);
        if (c < kCodeLengthRepeat) {
            lengths[sym++] = static_cast<std::uint8_t>(c);
            repeat = 0;
            if (c != 0) {
                previous = c;
                space -= 32768 >> c;
            }
            continue;
        }
        // A run of 16s or of 17s builds one count, each code scaling the last.
        const unsigned extraBits = c == kCodeLengthRepeat ? 2 : 3;
        const unsigned length = c == kCodeLengthRepeat ? previous : 0;
        if (length != repeatLength) {
            repeat = 0;
            repeatLength = length;
        }
        const unsigned before = repeat;
        // Two repeat codes of 16 with extra bits 1 and 2 give 4, then (4 - 2) * 4 + 2 + 3 = 13, so
        // the second adds only the 9 new lengths.
        if (repeat > 0) repeat = (repeat - 2) << extraBits;
        repeat += in.bits(extraBits) + 3;
        const unsigned added = repeat - before;
        // Must come before the fill, which would otherwise write beyond lengths.
        if (added > alphabetSize - sym) corrupt("code lengths run past the alphabet");
        std::fill_n(lengths.begin() + sym, added, static_cast<std::uint8_t>(length));
        sym += added;
        if (length != 0) space -= static_cast<int>(added) * (32768 >> length);
    }
    // Positive means the alphabet ended with codes unassigned, negative that the last length or
    // run took too much.
    if (space != 0) corrupt("incomplete or oversubscribed prefix code");
    build(lengths);
}

}  // namespace qor::fw::brotli_detail
