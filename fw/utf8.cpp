#include "fw/utf8.h"

#include <algorithm>
#include <cstring>

namespace qor::fw::utf8 {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// The WHATWG UTF-8 decoder's rule for one sequence at `i` (whose lead byte is
// not ASCII). A lead byte fixes how many continuation bytes follow and the
// range the first of them must lie in (this is what excludes overlong forms,
// surrogates and values above U+10FFFF). Returns the length of a well-formed
// sequence, or 0 with `broken` set to how many bytes the one U+FFFD replaces
// (a byte that breaks the sequence is then read again as a new lead byte).
// With `surrogateAsOne`, ED A0..BF xx (a generalized surrogate) passes as one
// sequence.
std::size_t sequenceAt(const std::uint8_t* in, std::size_t size, std::size_t i, bool surrogateAsOne,
                       std::size_t& broken) {
    const std::uint8_t lead = in[i];
    std::size_t needed = 0;
    std::uint8_t lower = 0x80, upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        if (lead == 0xE0) lower = 0xA0;
        if (lead == 0xED && !surrogateAsOne) upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        if (lead == 0xF0) lower = 0x90;
        if (lead == 0xF4) upper = 0x8F;
    } else {
        broken = 1;
        return 0;
    }
    std::size_t seen = 1;
    for (; seen <= needed; ++seen) {
        if (i + seen >= size) break;
        const std::uint8_t b = in[i + seen];
        if (b < lower || b > upper) break;
        lower = 0x80;
        upper = 0xBF;
    }
    if (seen <= needed) {
        broken = seen;
        return 0;
    }
    return needed + 1;
}

// The end of the run of ASCII bytes from `i`, eight bytes at a time.
std::size_t asciiRunEnd(const std::uint8_t* in, std::size_t size, std::size_t i) {
    while (i + 8 <= size) {
        std::uint64_t word;
        std::memcpy(&word, in + i, 8);
        if (word & 0x8080808080808080ull) break;
        i += 8;
    }
    while (i < size && in[i] < 0x80) ++i;
    return i;
}

void decode(const std::uint8_t* in, std::size_t size, std::string& out, bool surrogateAsOne) {
    out.reserve(out.size() + size);
    std::size_t i = 0;
    while (i < size) {
        std::size_t run = asciiRunEnd(in, size, i);
        out.append(reinterpret_cast<const char*>(in + i), run - i);
        i = run;
        if (i >= size) break;
        std::size_t broken = 0;
        std::size_t length = sequenceAt(in, size, i, surrogateAsOne, broken);
        if (length == 0) {
            out += kReplacement;
            i += broken;
        } else if (in[i] == 0xED && in[i + 1] >= 0xA0) {
            out += kReplacement;  // a generalized surrogate, only reached with surrogateAsOne
            i += length;
        } else {
            out.append(reinterpret_cast<const char*>(in + i), length);
            i += length;
        }
    }
}

}  // namespace

std::string fromBytes(std::span<const std::uint8_t> bytes) {
    std::size_t start = 0;
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) start = 3;
    std::string out;
    decode(bytes.data() + start, bytes.size() - start, out, false);
    return out;
}

bool isWellFormed(std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        i = asciiRunEnd(bytes.data(), bytes.size(), i);
        if (i >= bytes.size()) break;
        std::size_t broken = 0;
        std::size_t length = sequenceAt(bytes.data(), bytes.size(), i, false, broken);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// Well-formed text joined from pieces is well-formed exactly when each part
// between sequence boundaries is, so a piece is checked up to the start of a
// sequence it cuts, and that sequence once the next piece completes it.
void PieceCheck::feed(std::span<const std::uint8_t> piece) {
    auto sequenceSize = [](std::uint8_t lead) -> std::size_t { return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2; };
    if (!wellFormed_) return;
    if (cutSize_) {
        const std::size_t take = std::min(sequenceSize(cut_[0]) - cutSize_, piece.size());
        std::copy_n(piece.begin(), take, cut_ + cutSize_);
        cutSize_ += take;
        piece = piece.subspan(take);
        if (cutSize_ < sequenceSize(cut_[0])) return;
        wellFormed_ = isWellFormed({cut_, cutSize_});
        cutSize_ = 0;
        if (!wellFormed_) return;
    }
    // The last lead byte within a sequence's reach of the end, if its
    // sequence runs past it.
    std::size_t end = piece.size();
    for (std::size_t back = 1; back <= 3 && back <= piece.size(); ++back) {
        const std::uint8_t byte = piece[piece.size() - back];
        if ((byte & 0xC0) == 0x80) continue;
        if (byte >= 0xC0 && sequenceSize(byte) > back) end = piece.size() - back;
        break;
    }
    wellFormed_ = isWellFormed(piece.first(end));
    cutSize_ = piece.size() - end;
    std::copy_n(piece.begin() + static_cast<std::ptrdiff_t>(end), cutSize_, cut_);
}

std::vector<std::uint8_t> toBytes(std::string_view text) {
    std::string clean;
    decode(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), clean, true);
    return {clean.begin(), clean.end()};
}

namespace {

bool isOutputControl(char32_t cp) { return (cp < 0x20 && cp != '\t' && cp != '\n') || (cp >= 0x7F && cp < 0xA0); }

// Whether the eight bytes at `p` are all printable ASCII (0x20 to 0x7E), the
// bulk of any output, which then needs no closer look.
bool printableWord(const std::uint8_t* p) {
    constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    // With no high bit set in `word`, each term has a high bit set exactly
    // when some byte is below 0x20 or is DEL.
    const std::uint64_t below = (word - kOnes * 0x20) & ~word;
    const std::uint64_t del = word ^ (kOnes * 0x7F);
    return ((word | below | ((del - kOnes) & ~del)) & kHighs) == 0;
}

void noteControl(char32_t cp, OutputRepairs& repairs) {
    ++repairs.controls;
    if (std::find(repairs.controlKinds.begin(), repairs.controlKinds.end(), cp) == repairs.controlKinds.end())
        repairs.controlKinds.push_back(cp);
}

}  // namespace

std::size_t sequenceLength(std::string_view text, std::size_t i, std::size_t& broken) {
    return sequenceAt(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), i, true, broken);
}

bool repairForOutput(std::string& text, OutputRepairs& repairs) {
    const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t size = text.size();
    std::string out;
    std::size_t copied = 0;  // input bytes up to here are in `out` (once it is in use)
    bool changed = false;
    auto replace = [&](std::size_t at, std::size_t length) {
        if (!changed) out.reserve(size + 16);
        changed = true;
        out.append(text, copied, at - copied);
        out += kReplacement;
        copied = at + length;
    };
    std::size_t i = 0;
    while (i < size) {
        if (size - i >= 8 && printableWord(in + i)) {
            i += 8;
            continue;
        }
        const std::uint8_t lead = in[i];
        if (lead < 0x80) {
            if (isOutputControl(lead)) {
                noteControl(lead, repairs);
                replace(i, 1);
            }
            ++i;
            continue;
        }
        std::size_t broken = 0;
        const std::size_t length = sequenceAt(in, size, i, false, broken);
        if (length == 0) {
            ++repairs.illFormed;
            replace(i, broken);
            i += broken;
            continue;
        }
        // C1 controls are the two-byte sequences C2 80 to C2 9F.
        if (lead == 0xC2 && in[i + 1] < 0xA0) {
            noteControl(in[i + 1], repairs);
            replace(i, length);
        }
        i += length;
    }
    if (!changed) return false;
    out.append(text, copied, std::string::npos);
    text = std::move(out);
    return true;
}

std::size_t encodeCodePoint(char32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

char32_t decodeCodePoint(std::string_view text, std::size_t pos, std::size_t& length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    length = 1;
    if (lead < 0x80) return lead;
    std::size_t need;
    char32_t cp;
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) need = 1, cp = lead & 0x1F, minimum = 0x80;
    else if ((lead & 0xF0) == 0xE0) need = 2, cp = lead & 0x0F, minimum = 0x800;
    else if ((lead & 0xF8) == 0xF0) need = 3, cp = lead & 0x07, minimum = 0x10000;
    else return 0xFFFD;
    if (pos + need >= text.size()) return 0xFFFD;
    for (std::size_t i = 1; i <= need; ++i) {
        const unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    length = need + 1;
    return cp;
}

}  // namespace qor::fw::utf8
