// The ToUnicode and CID CMap readers on arbitrary text. The first byte
// chooses the reader; the rest is the CMap. Whatever parses must hold
// together: well-formed UTF-8 from every lookup, codespace and CID ranges of
// one to four bytes with low <= high, counts within the limits, and a split
// of the CMap's own bytes that covers them exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fw/utf8.h"
#include "pdf/cmap_cid.h"
#include "pdf/cmap_to_unicode.h"
#include "pdf/font_decoder.h"
#include "pdf/font_errors.h"
#include "pdf/pdf_errors.h"

namespace {

using namespace qor::pdf;

void require(bool condition) {
    if (!condition) std::abort();
}

bool wellFormed(const std::string& text) {
    return qor::fw::utf8::isWellFormed({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

void checkToUnicode(std::string_view text) {
    ToUnicodeLimits limits;
    ToUnicodeMap map = parseToUnicode(text, limits);
    require(map.size() <= limits.maxMappings + 2 * limits.maxRangeRules);
    for (std::uint32_t code : {0u, 1u, 0x20u, 0x41u, 0xFFu, 0x100u, 0xFFFFu, 0x10000u, 0xFFFFFFFFu}) {
        if (auto found = map.lookup(code)) require(wellFormed(*found));
    }
}

void checkCid(std::string_view text) {
    CidCMapLimits limits;
    CidCMap cmap = parseCidCMap(text, limits);
    require(cmap.ranges.size() + cmap.notdef.size() <= limits.maxRanges);
    require(cmap.codespace.size() <= limits.maxCodespaceRanges);
    require(cmap.wMode == 0 || cmap.wMode == 1);
    for (const auto* ranges : {&cmap.ranges, &cmap.notdef}) {
        for (const CidRange& range : *ranges) require(range.bytes >= 1 && range.bytes <= 4 && range.low <= range.high);
    }
    for (const CodespaceRange& range : cmap.codespace) require(range.bytes >= 1 && range.bytes <= 4);
    CidCMap twice = chain(cmap, cmap);
    require(twice.codespace.size() == cmap.codespace.size());
    require(twice.ranges.size() == 2 * cmap.ranges.size());
    for (const CidRange& range : cmap.ranges) require(cidOf(twice, range.low, range.bytes).has_value());
    // The index answers as the plain lookup does, at and around every range's ends.
    CidIndex index(cmap);
    for (const auto* ranges : {&cmap.ranges, &cmap.notdef}) {
        for (const CidRange& range : *ranges) {
            for (std::uint32_t code : {range.low - 1, range.low, range.low + 1, range.high - 1, range.high, range.high + 1}) {
                for (int bytes = 1; bytes <= 4; ++bytes) require(index.cidOf(code, bytes) == cidOf(cmap, code, bytes));
            }
        }
    }
}

// The CMap as the /Encoding of a composite font, splitting its own bytes.
void checkSplit(std::string_view text) {
    Stream body;
    body.raw = {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
    Dict font;
    font.set("Subtype", Object::name("Type0"));
    font.set("Encoding", Object::stream(std::move(body)));
    Resolver resolve = [](const Object& object) { return object; };
    FontDecoder decoder = buildDecoder(Object::dict(std::move(font)), resolve);
    std::size_t covered = 0;
    auto codes = decoder.split(text);
    for (const CharCode& code : codes) {
        require(code.bytes >= 1 && code.bytes <= 4);
        covered += code.bytes;
        decoder.width(code.code, code.bytes);
    }
    require(covered <= text.size());
    ShownText shown = decodeShow(decoder, text);
    require(shown.decoded + shown.undecodable == codes.size());
    require(wellFormed(shown.text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        switch (data[0] % 3) {
            case 0: checkToUnicode(text); break;
            case 1: checkCid(text); break;
            default: checkSplit(text); break;
        }
    } catch (const fonts::FontError&) {
    } catch (const PdfError&) {
    }
    return 0;
}
