/*
 * Picks a base table, then overlays /Differences on a copy of it. An absent /Encoding and an
 * absent BaseEncoding share one fallback, the built-in table if given, else StandardEncoding. A
 * value of the wrong type throws, so no half-applied table is returned.
 */
#include "pdf/font_encoding.h"

#include "pdf/pdf_errors.h"

namespace qor::pdf {

namespace {

Encoding named(const std::string& name) { return isKnownEncoding(name) ? lookupEncoding(name) : Encoding{}; }

Encoding standardOr(const Encoding* builtIn) { return builtIn ? *builtIn : lookupEncoding("StandardEncoding"); }

}  // namespace

Encoding resolveEncoding(const Object& encoding, const Encoding* builtIn) {
    if (encoding.isNull()) return standardOr(builtIn);
    if (encoding.isName()) return named(encoding.asName());
    if (!encoding.isDict()) throwParse("pdf/encoding/bad-shape", "/Encoding must be a name or a dict");
    const Object& base = encoding.get("BaseEncoding");
    Encoding result;
    if (base.isNull()) result = standardOr(builtIn);
    else if (base.isName()) result = named(base.asName());
    else throwParse("pdf/encoding/bad-base", "BaseEncoding must be a name");
    const Object& differences = encoding.get("Differences");
    if (differences.isNull()) return result;
    if (!differences.isArray()) throwParse("pdf/encoding/bad-differences", "/Differences must be an array");
    // Integers move the running code and names fill slots from there: [65 /A /B 200 /x] sets 65,
    // 66 and 200. Names at negative codes are dropped, but still advance the code.
    std::int64_t code = 0;
    for (const Object& entry : differences.asArray()) {
        if (entry.isInt()) {
            code = entry.asInt();
        } else if (entry.isName()) {
            if (code >= 0 && code <= 255) result[static_cast<std::size_t>(code)] = entry.asName();
            if (code <= 255) ++code;  // past the table nothing more can land
        } else {
            throwParse("pdf/encoding/bad-differences-entry", "/Differences entries must be ints or names");
        }
    }
    return result;
}

}  // namespace qor::pdf
