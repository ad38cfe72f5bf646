// A font dictionary read into its typed fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/object.h"
#include "pdf/pages.h"
#include "pdf/standard14.h"

namespace qor::pdf {

struct TypedFont {
    std::string subtype;  // Type0, Type1, MMType1, Type3, TrueType, CIDFontType0 or CIDFontType2
    std::string baseFont;
    Object encoding;  // as written
    std::optional<std::int64_t> firstChar, lastChar;
    std::vector<double> widths;  // the numbers of /Widths, when it is a direct array
    Object fontDescriptor, toUnicode, descendantFonts;
    const Standard14Metrics* standard14 = nullptr;  // only when asked, for a Type1 without descriptor
    std::string name;
    Object raw;
};

// Fails with "pdf/font/not-dict", "pdf/font/bad-type",
// "pdf/font/missing-subtype" or "pdf/font/unknown-subtype".
TypedFont typeFont(const Object& font, bool withStandard14 = false);

// The object a reference points to (anything else as it is); null when it
// cannot be read, for the parts of a font that are optional.
Object resolveOrNull(const Object& object, const Resolver& resolve);

// The base font name without a subset prefix ("ABCDEF+").
std::string_view withoutSubsetPrefix(std::string_view name);
// The family part: no subset prefix, and nothing from the first hyphen or comma.
std::string_view baseFamilyName(std::string_view name);

}  // namespace qor::pdf
