/*
 * Checks the few keys a font dictionary must have, then copies the others leniently: a wrong type
 * leaves the field empty instead of throwing. Nothing is resolved here, so fields may still hold
 * references. Readers pass those through resolveOrNull, or go back to the raw dictionary, as
 * FontWidths does.
 */
#include "pdf/font_type.h"

#include "pdf/pdf_errors.h"
#include "fw/error.h"

namespace qor::pdf {

namespace {

constexpr std::string_view kSubtypes[] = {"Type0", "Type1", "MMType1", "Type3", "TrueType", "CIDFontType0",
                                          "CIDFontType2"};

std::string nameOr(const Object& object) { return object.isName() ? object.asName() : std::string(); }

}  // namespace

TypedFont typeFont(const Object& font, bool withStandard14) {
    if (!font.isDict()) throwParse("pdf/font/not-dict", "Font must be a dictionary");
    const Object& type = font.get("Type");
    if (!type.isNull() && !type.isName("Font")) throwParse("pdf/font/bad-type", "/Type must be /Font when present");
    const Object& subtype = font.get("Subtype");
    if (!subtype.isName()) throwParse("pdf/font/missing-subtype", "Font dict missing required /Subtype");
    TypedFont typed;
    typed.subtype = subtype.asName();
    bool known = false;
    for (std::string_view candidate : kSubtypes) known = known || candidate == typed.subtype;
    if (!known) {
        throwParse("pdf/font/unknown-subtype", "unknown font subtype \"" + typed.subtype + "\"",
                   fw::Json::Object{{"subtype", typed.subtype}});
    }
    typed.baseFont = nameOr(font.get("BaseFont"));
    typed.encoding = font.get("Encoding");
    // Only direct integers are taken; a reference leaves the optional unset.
    if (font.get("FirstChar").isInt()) typed.firstChar = font.get("FirstChar").asInt();
    if (font.get("LastChar").isInt()) typed.lastChar = font.get("LastChar").asInt();
    if (font.get("Widths").isArray()) {
        for (const Object& width : font.get("Widths").asArray()) {
            // Skipped entries close up, so a position here matches a code offset only when every
            // entry is a number.
            if (width.isNumber()) typed.widths.push_back(width.asNumber());
        }
    }
    typed.fontDescriptor = font.get("FontDescriptor");
    typed.toUnicode = font.get("ToUnicode");
    typed.descendantFonts = font.get("DescendantFonts");
    typed.name = nameOr(font.get("Name"));
    typed.raw = font;
    if (withStandard14 && (typed.subtype == "Type1" || typed.subtype == "MMType1") && typed.fontDescriptor.isNull() &&
        isStandard14(typed.baseFont)) {
        typed.standard14 = &lookupStandard14(typed.baseFont);
    }
    return typed;
}

Object resolveOrNull(const Object& object, const Resolver& resolve) {
    if (!object.isRef()) return object;
    try {
        Object target = resolve(object);
        // One step only: a reference that leads to another becomes null, so callers never get a
        // reference back.
        return target.isRef() ? Object() : target;
    } catch (const fw::Error&) {
        return {};
    }
}

std::string_view withoutSubsetPrefix(std::string_view name) {
    // Needs at least one character after the plus, so a bare "ABCDEF+" is kept whole.
    if (name.size() > 7 && name[6] == '+') {
        bool capitals = true;
        for (char c : name.substr(0, 6)) capitals = capitals && c >= 'A' && c <= 'Z';
        if (capitals) return name.substr(7);
    }
    return name;
}

// "ABCDEF+Times-Bold" gives "Times". The result views the argument's characters, which must
// outlive it.
std::string_view baseFamilyName(std::string_view name) {
    name = withoutSubsetPrefix(name);
    return name.substr(0, name.find_first_of("-,"));
}

}  // namespace qor::pdf
