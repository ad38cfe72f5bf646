/*
 * Computes CRC-32 and Adler-32 piece by piece, choosing between portable code and x86 SIMD
 * routines by CPU flags read at start-up. The one-shot functions and the accumulator classes meet
 * in crcUpdate and adlerUpdate, which pick a path by length; the SIMD paths leave their tail to
 * the scalar code. CRC code hands on the raw register, and the complement is applied at the public
 * edge. Adler sums travel as two 32-bit values that may exceed 65,521 until they are packed into a
 * result.
 */
#include "fw/checksum.h"

#include <array>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define QOR_X86_SIMD 1
#include <immintrin.h>
#endif

namespace qor::fw {

namespace {

using CrcTables = std::array<std::array<std::uint32_t, 256>, 16>;

// Table k maps a byte to its CRC contribution k bytes further on, so sixteen
// lookups fold sixteen bytes at once.
constexpr CrcTables makeCrcTables() {
    CrcTables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        // One step per bit, low bit first: when the bit shifted out is 1, the polynomial is XORed
        // in.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    // Pushes one more zero byte through each entry of table k - 1, so that table must be complete
    // before table k starts.
    for (std::size_t k = 1; k < 16; ++k)
        for (std::size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

// Built at compile time (16 KB), so code running during static initialisation can already use the
// tables.
constexpr CrcTables kCrc = makeCrcTables();

// Assembling by shifts gives the same word on any byte order and needs no alignment of p.
inline std::uint32_t load32le(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

#ifdef QOR_X86_SIMD
// Carry-less multiplication folding (four 128-bit lanes, then Barrett
// reduction) for n >= 64 and a multiple of 16.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t clmulFold(std::uint32_t crc, const std::uint8_t* buf,
                                                                  std::size_t len) {
    // k1k2 carries a lane 64 bytes ahead and k3k4 16 bytes ahead; k5k0 and poly serve the final
    // reduction. The aligned loads below rely on alignas(16).
    alignas(16) static const std::uint64_t k1k2[] = {0x0154442bd4, 0x01c6e41596};
    alignas(16) static const std::uint64_t k3k4[] = {0x01751997d0, 0x00ccaa009e};
    alignas(16) static const std::uint64_t k5k0[] = {0x0163cd6124, 0x0000000000};
    alignas(16) static const std::uint64_t poly[] = {0x01db710641, 0x01f7011641};

    __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x00));
    __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x10));
    __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x20));
    __m128i x4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x30));
    // The running register enters by XOR into the first four bytes, just as crc32Tables mixes it
    // into its first word.
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
    buf += 64;
    len -= 64;

    // Each lane is multiplied in halves, 0x00 taking the low halves and 0x11 the high ones, and
    // both products are XORed with the 16 bytes lying 64 further on. The low products must be
    // taken before x1 to x4 are overwritten.
    while (len >= 64) {
        __m128i x5 = _mm_clmulepi64_si128(x1, x0, 0x00);
        __m128i x6 = _mm_clmulepi64_si128(x2, x0, 0x00);
        __m128i x7 = _mm_clmulepi64_si128(x3, x0, 0x00);
        __m128i x8 = _mm_clmulepi64_si128(x4, x0, 0x00);
        x1 = _mm_clmulepi64_si128(x1, x0, 0x11);
        x2 = _mm_clmulepi64_si128(x2, x0, 0x11);
        x3 = _mm_clmulepi64_si128(x3, x0, 0x11);
        x4 = _mm_clmulepi64_si128(x4, x0, 0x11);
        x1 = _mm_xor_si128(_mm_xor_si128(x1, x5), _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x00)));
        x2 = _mm_xor_si128(_mm_xor_si128(x2, x6), _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x10)));
        x3 = _mm_xor_si128(_mm_xor_si128(x3, x7), _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x20)));
        x4 = _mm_xor_si128(_mm_xor_si128(x4, x8), _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x30)));
        buf += 64;
        len -= 64;
    }

    // Fold the four lanes into one.
    x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
    // Order matters: x1 holds the earliest bytes and is carried 16 bytes forward onto x2, then x3,
    // then x4.
    for (__m128i next : {x2, x3, x4}) {
        __m128i x5 = _mm_clmulepi64_si128(x1, x0, 0x00);
        x1 = _mm_clmulepi64_si128(x1, x0, 0x11);
        x1 = _mm_xor_si128(_mm_xor_si128(x1, next), x5);
    }
    // At most three 16-byte pieces remain here, and a length that is a multiple of 16 leaves
    // nothing after them.
    while (len >= 16) {
        __m128i x5 = _mm_clmulepi64_si128(x1, x0, 0x00);
        x1 = _mm_clmulepi64_si128(x1, x0, 0x11);
        x1 = _mm_xor_si128(_mm_xor_si128(x1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf))), x5);
        buf += 16;
        len -= 16;
    }

    // 128 bits to 64, then Barrett reduction to 32.
    __m128i x2r = _mm_clmulepi64_si128(x1, x0, 0x10);
    // Keeps the low 32 bits of each 64-bit half, so the masked multiplications take 32-bit
    // operands.
    const __m128i mask = _mm_setr_epi32(~0, 0, ~0, 0);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2r);
    x0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
    x2r = _mm_srli_si128(x1, 4);
    x1 = _mm_and_si128(x1, mask);
    x1 = _mm_clmulepi64_si128(x1, x0, 0x00);
    x1 = _mm_xor_si128(x1, x2r);
    x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
    x2r = _mm_and_si128(x1, mask);
    x2r = _mm_clmulepi64_si128(x2r, x0, 0x10);
    x2r = _mm_and_si128(x2r, mask);
    x2r = _mm_clmulepi64_si128(x2r, x0, 0x00);
    x1 = _mm_xor_si128(x1, x2r);
    // The reduced register sits in the second 32-bit element, still uncomplemented.
    return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

bool detectClmul() {
    // Runs during static initialisation, possibly before the runtime has filled in its CPU data,
    // so that is requested first.
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

// Adler-32 over 32-byte blocks: byte sums with SAD, position-weighted sums
// with multiply-add. At most 173 blocks (5,536 bytes) between reductions keep
// the 32-bit lanes from overflowing when both sums start below 65,521.
__attribute__((target("ssse3"))) void adlerBlocks(std::uint32_t& a, std::uint32_t& b, const std::uint8_t* p,
                                                  std::size_t blocks) {
    // b gains the running a after each byte, so within a 32-byte block the first byte counts 32
    // times and the last once.
    const __m128i tap1 = _mm_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17);
    const __m128i tap2 = _mm_setr_epi8(16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi16(1);
    // Callers may pass folded sums of up to 20 bits, but the 173-block limit needs both below
    // 65,521. In the worst case b then reaches 4,271,020,320, just under 2^32; 174 blocks would
    // pass it.
    a %= 65521;
    b %= 65521;
    while (blocks) {
        std::size_t n = blocks < 173 ? blocks : 173;
        blocks -= n;
        // The starting a adds 32 * a to b in each block, so a * n goes into ps and is scaled with
        // it at the end.
        __m128i ps = _mm_set_epi32(0, 0, 0, static_cast<int>(a * n));
        __m128i s2 = _mm_set_epi32(0, 0, 0, static_cast<int>(b));
        __m128i s1 = zero;
        do {
            const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
            // Must come before s1 grows: ps gathers the byte sum as it stood ahead of each block,
            // since those earlier bytes add to b 32 more times.
            ps = _mm_add_epi32(ps, s1);
            s1 = _mm_add_epi32(s1, _mm_sad_epu8(x1, zero));
            // Two neighbouring products reach at most 255 * 32 + 255 * 31 = 16,065, so the signed
            // 16-bit sums do not saturate.
            s2 = _mm_add_epi32(s2, _mm_madd_epi16(_mm_maddubs_epi16(x1, tap1), ones));
            s1 = _mm_add_epi32(s1, _mm_sad_epu8(x2, zero));
            s2 = _mm_add_epi32(s2, _mm_madd_epi16(_mm_maddubs_epi16(x2, tap2), ones));
            p += 32;
        } while (--n);
        s2 = _mm_add_epi32(s2, _mm_slli_epi32(ps, 5));
        // The two shuffles add all four lanes into the lowest one, which is read out below.
        s1 = _mm_add_epi32(s1, _mm_shuffle_epi32(s1, _MM_SHUFFLE(2, 3, 0, 1)));
        s1 = _mm_add_epi32(s1, _mm_shuffle_epi32(s1, _MM_SHUFFLE(1, 0, 3, 2)));
        s2 = _mm_add_epi32(s2, _mm_shuffle_epi32(s2, _MM_SHUFFLE(2, 3, 0, 1)));
        s2 = _mm_add_epi32(s2, _mm_shuffle_epi32(s2, _MM_SHUFFLE(1, 0, 3, 2)));
        a = (a + static_cast<std::uint32_t>(_mm_cvtsi128_si32(s1))) % 65521;
        b = static_cast<std::uint32_t>(_mm_cvtsi128_si32(s2)) % 65521;
    }
}

bool detectSsse3() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
}
#endif

#ifdef QOR_X86_SIMD
// Set by dynamic initialisation. Another file's static initialiser that runs earlier sees false
// and takes the scalar path, with the same checksum.
const bool kHaveClmul = detectClmul();
const bool kHaveSsse3 = detectSsse3();
#else
const bool kHaveClmul = false;
const bool kHaveSsse3 = false;
#endif

// Below this size the tables beat the set-up of the folding lanes.
constexpr std::size_t kClmulMinimum = 128;

}  // namespace

namespace checksum_detail {

const std::uint32_t* crc32ByteTable() noexcept { return kCrc[0].data(); }

std::uint32_t crc32Tables(std::uint32_t c, const std::uint8_t* p, std::size_t n) noexcept {
    while (n >= 16) {
        // The register is XORed into the first word. The first byte has fifteen more after it and
        // so looks in table 15, the last in table 0.
        const std::uint32_t a = load32le(p) ^ c, b = load32le(p + 4), d = load32le(p + 8), e = load32le(p + 12);
        c = kCrc[15][a & 0xFF] ^ kCrc[14][(a >> 8) & 0xFF] ^ kCrc[13][(a >> 16) & 0xFF] ^ kCrc[12][a >> 24] ^
            kCrc[11][b & 0xFF] ^ kCrc[10][(b >> 8) & 0xFF] ^ kCrc[9][(b >> 16) & 0xFF] ^ kCrc[8][b >> 24] ^
            kCrc[7][d & 0xFF] ^ kCrc[6][(d >> 8) & 0xFF] ^ kCrc[5][(d >> 16) & 0xFF] ^ kCrc[4][d >> 24] ^
            kCrc[3][e & 0xFF] ^ kCrc[2][(e >> 8) & 0xFF] ^ kCrc[1][(e >> 16) & 0xFF] ^ kCrc[0][e >> 24];
        p += 16;
        n -= 16;
    }
    while (n--) c = kCrc[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return c;
}

bool crc32ClmulAvailable() noexcept { return kHaveClmul; }

std::uint32_t crc32Clmul(std::uint32_t c, const std::uint8_t* p, std::size_t n) noexcept {
#ifdef QOR_X86_SIMD
    if (n >= 64) {
        // Rounds down to a multiple of 16: for n = 200 the fold takes 192 bytes and the tables the
        // last 8.
        const std::size_t bulk = n & ~std::size_t(15);
        c = clmulFold(c, p, bulk);
        p += bulk;
        n -= bulk;
    }
#endif
    return crc32Tables(c, p, n);
}

}  // namespace checksum_detail

namespace {

std::uint32_t crcUpdate(std::uint32_t state, std::span<const std::uint8_t> data) noexcept {
    // crc32Clmul folds from 64 bytes on; this check keeps inputs of 64 to 127 bytes on the tables.
    if (kHaveClmul && data.size() >= kClmulMinimum)
        return checksum_detail::crc32Clmul(state, data.data(), data.size());
    return checksum_detail::crc32Tables(state, data.data(), data.size());
}

// The longest run of bytes whose sums cannot pass 2^32 when both start below 2^20.
constexpr std::size_t kAdlerRun = 2655;

// Since 65,536 leaves 15 modulo 65,521, the high half can be folded in times 15 without a
// division. 0x20005 becomes 5 + 15 * 2 = 35, its true remainder; the largest result is 1,048,560,
// below 2^20.
inline std::uint32_t adlerFold(std::uint32_t s) { return (s & 0xFFFF) + 15 * (s >> 16); }

void adlerScalar(std::uint32_t& a, std::uint32_t& b, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        // From sums just under 2^20, a full run of 255s takes b to about 3.68 billion, which still
        // fits 32 bits.
        std::size_t run = n < kAdlerRun ? n : kAdlerRun;
        n -= run;
        while (run >= 8) {
            a += p[0]; b += a;
            a += p[1]; b += a;
            a += p[2]; b += a;
            a += p[3]; b += a;
            a += p[4]; b += a;
            a += p[5]; b += a;
            a += p[6]; b += a;
            a += p[7]; b += a;
            p += 8;
            run -= 8;
        }
        while (run--) {
            a += *p++;
            b += a;
        }
        a = adlerFold(a);
        b = adlerFold(b);
    }
}

void adlerUpdate(std::uint32_t& a, std::uint32_t& b, const std::uint8_t* p, std::size_t n) {
#ifdef QOR_X86_SIMD
    if (kHaveSsse3 && n >= 64) {
        adlerBlocks(a, b, p, n / 32);
        // adlerBlocks advances its own copy of p, so the pointer moves here too: n = 100 gives 3
        // blocks, 96 bytes, and leaves 4.
        p += n & ~std::size_t(31);
        n &= 31;
    }
#endif
    adlerScalar(a, b, p, n);
}

}  // namespace

std::uint32_t checksum_detail::adler32Scalar(std::uint32_t adler, const std::uint8_t* p, std::size_t n) noexcept {
    std::uint32_t a = adler & 0xFFFF, b = adler >> 16;
    adlerScalar(a, b, p, n);
    return ((b % 65521) << 16) | (a % 65521);
}

std::uint32_t crc32(std::span<const std::uint8_t> data, std::uint32_t crc) {
    // Undoing the complement of an earlier result restores the raw register, which is what lets a
    // caller continue; 0 becomes the all-ones start.
    return ~crcUpdate(~crc, data);
}

std::uint32_t adler32(std::span<const std::uint8_t> data, std::uint32_t adler) {
    std::uint32_t a = adler & 0xFFFF, b = adler >> 16;
    adlerUpdate(a, b, data.data(), data.size());
    // A folded sum can need more than 16 bits and would spill into the other half, so both are
    // fully reduced before packing.
    return ((b % 65521) << 16) | (a % 65521);
}

Crc32& Crc32::append(std::span<const std::uint8_t> bytes) {
    state_ = crcUpdate(state_, bytes);
    return *this;
}

Adler32& Adler32::append(std::span<const std::uint8_t> bytes) {
    adlerUpdate(a_, b_, bytes.data(), bytes.size());
    return *this;
}

std::uint32_t Adler32::get() const noexcept { return ((b_ % 65521) << 16) | (a_ % 65521); }

}  // namespace qor::fw
