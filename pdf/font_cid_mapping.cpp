/*
 * Builds the table that takes character codes to CIDs. readCidMapping answers the two Identity
 * names directly and hands the rest to readStream, which climbs the /UseCMap chain recursively and
 * merges each parent with its child. The identity flag and writing mode travel through that
 * recursion by reference and are applied to the merged map at the end.
 */
#include "pdf/font_cid_mapping.h"

#include <regex>

#include "fw/error.h"
#include "pdf/font_type.h"

namespace qor::pdf {

namespace {

bool isIdentityName(std::string_view name) { return name == "Identity-H" || name == "Identity-V"; }

// One embedded CMap stream and the streams it builds on, parent first.
std::optional<CidCMap> readStream(const Object& stream, const Resolver& resolve, const FilterOptions& filters, int depth,
                                  bool& identity, int& wMode) {
    // Depth starts at 1, so three nested streams are read and a fourth makes the whole mapping
    // fail. This also ends a chain that refers to itself.
    if (depth > kMaxUseCMapDepth || !stream.isStream()) return std::nullopt;
    Decoded decoded = decodeStream(stream, filters);
    CidCMap cmap = parseCidCMap({reinterpret_cast<const char*>(decoded.bytes.data()), decoded.bytes.size()});
    const Object& wModeEntry = stream.get("WMode");
    // A negative wMode means not set yet. The child is handled before its parent, so the outermost
    // /WMode wins.
    if (wMode < 0 && wModeEntry.isInt()) wMode = wModeEntry.asInt() == 1 ? 1 : 0;
    Object use = resolveOrNull(stream.get("UseCMap"), resolve);
    if (use.isStream()) {
        auto parent = readStream(use, resolve, filters, depth + 1, identity, wMode);
        if (!parent) return std::nullopt;
        cmap = chain(*parent, cmap);
    } else if (use.isName()) {
        identity = identity || isIdentityName(use.asName());
    } else if (isIdentityName(cmap.useCMap)) {
        // The name inside the CMap text counts only when the dictionary's /UseCMap is neither a
        // stream nor a name.
        identity = true;
    }
    return cmap;
}

}  // namespace

std::optional<CidCMap> readCidMapping(const Object& encoding, const Resolver& resolve, const FilterOptions& filters) {
    if (encoding.isName()) {
        if (!isIdentityName(encoding.asName())) return std::nullopt;
        CidCMap identity;
        identity.name = encoding.asName();
        identity.wMode = encoding.asName() == "Identity-V" ? 1 : 0;
        identity.identity = true;
        // One range of two-byte codes, from 0000 to FFFF.
        identity.codespace.push_back({2, 0, 0xFFFF});
        return identity;
    }
    try {
        bool identity = false;
        int wMode = -1;  // the stream's /WMode wins over the CMap's own
        auto cmap = readStream(encoding, resolve, filters, 1, identity, wMode);
        if (!cmap) return std::nullopt;
        cmap->identity = identity;
        if (wMode >= 0) cmap->wMode = wMode;
        if (cmap->codespace.empty()) {
            // Without ranges or an identity base there is no way to tell how long a code is.
            if (!identity) return std::nullopt;
            cmap->codespace.push_back({2, 0, 0xFFFF});
        }
        return cmap;
    } catch (const fw::Error&) {
        return std::nullopt;  // the font reads on without CIDs
    }
}

bool isUnicodeCMapName(std::string_view name) {
    // Static, so the pattern is compiled once. The whole name must match: UniGB-UTF8-H does not.
    static const std::regex pattern("Uni(GB|CNS|JIS|KS)-(UCS2|UTF16)(-HW)?-[HV]");
    return std::regex_match(name.begin(), name.end(), pattern);
}

}  // namespace qor::pdf
