/*
 * Reads the two document property parts of a package into JSON objects. Both readers find their
 * part through the package relationships with propertiesPart, then let readPropertiesRoot parse it
 * and pass each child element to a callback that picks the known names. The result is null when
 * there is no such part and an object, possibly empty, when there is one. A part that is not XML
 * or has the wrong root raises ParseError with a code of its own.
 */
#include "ooxml/opc_properties.h"

#include <algorithm>
#include <cctype>

#include "fw/xml.h"
#include "ooxml/ooxml_errors.h"
#include "ooxml/ooxml_namespaces.h"

namespace qor::ooxml {

namespace {

using fw::Json;

// Drops the prefix, since the property namespaces are not in OOXML_PREFIXES and a document may
// choose its own: "cp:coreProperties" and "coreProperties" compare equal.
std::string_view localName(std::string_view name) {
    auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The part named by the first internal package relationship whose type ends
// in one of `typeEndings`, or null.
const Bytes* propertiesPart(const Package& package, std::initializer_list<std::string_view> typeEndings) {
    for (const Relationship& rel : package.relsOf("/")) {
        if (rel.external()) continue;
        bool matches = std::any_of(typeEndings.begin(), typeEndings.end(),
                                   [&](std::string_view ending) { return rel.type.ends_with(ending); });
        if (!matches) continue;
        // Package relationships are relative to the root, so "docProps/core.xml" becomes
        // "/docProps/core.xml", the form used as key in the parts map.
        std::string name = rel.target.starts_with('/') ? rel.target : "/" + rel.target;
        // The first matching relationship decides. If its part is missing the result is null, and
        // later matches are not tried.
        return package.part(name);
    }
    return nullptr;
}

// Parses the part and checks its root's local name; calls `visit` with each
// element child's local name and text.
template <class Visit>
void readPropertiesRoot(const Bytes& bytes, std::string_view rootName, const char* code, const std::string& what,
                        Visit visit) {
    fw::xml::Document doc;
    try {
        doc = fw::xml::parse(fw::xml::bytesAsText(bytes), {}, OOXML_PREFIXES);
    } catch (const std::exception&) {
        throw ParseError("OPC: the " + what + " part is not XML", code, {}, std::current_exception());
    }
    // Checked before the loop, which dereferences the root.
    if (!doc.root() || localName(doc.root()->name()) != rootName)
        throw ParseError("OPC: the " + what + " part has no " + std::string(rootName) + " root", code);
    for (const fw::xml::Node* child : doc.root()->children)
        if (child->isElement()) visit(localName(child->name()), fw::xml::textContent(child));
}

// The casts are needed because isspace is undefined for negative char values, which UTF-8 bytes
// can be where char is signed.
std::string_view trimAscii(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

}  // namespace

Json readCoreProperties(const Package& package) {
    static constexpr std::string_view kNames[] = {
        "title",    "subject",    "creator",    "keywords", "description", "lastModifiedBy", "revision",   "category",
        "contentStatus", "language", "identifier", "version", "created", "modified", "lastPrinted"};
    const Bytes* part = propertiesPart(package, {"/metadata/core-properties"});
    if (!part) return nullptr;
    Json out = Json::object();
    readPropertiesRoot(*part, "coreProperties", "opc/core-properties-invalid", "core-properties",
                       [&](std::string_view name, std::string text) {
                           // Elements outside the list are ignored, and the first occurrence of a
                           // repeated one wins. The text is kept as written, without trimming or
                           // date parsing.
                           if (std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames) &&
                               !out.has(name))
                               out.set(name, std::move(text));
                       });
    return out;
}

Json readExtendedProperties(const Package& package) {
    struct Member {
        std::string_view element;
        const char* key;
        char kind;  // 'i' integer, 'b' boolean, 't' text
    };
    static constexpr Member kMembers[] = {
        {"Pages", "pages", 'i'}, {"Words", "words", 'i'}, {"Characters", "characters", 'i'},
        {"CharactersWithSpaces", "charactersWithSpaces", 'i'}, {"Lines", "lines", 'i'},
        {"Paragraphs", "paragraphs", 'i'}, {"Slides", "slides", 'i'}, {"Notes", "notes", 'i'},
        {"HiddenSlides", "hiddenSlides", 'i'}, {"MMClips", "mmClips", 'i'}, {"TotalTime", "totalTime", 'i'},
        {"DocSecurity", "docSecurity", 'i'}, {"ScaleCrop", "scaleCrop", 'b'}, {"LinksUpToDate", "linksUpToDate", 'b'},
        {"SharedDoc", "sharedDoc", 'b'}, {"HyperlinksChanged", "hyperlinksChanged", 'b'},
        {"Application", "application", 't'}, {"AppVersion", "appVersion", 't'}, {"Company", "company", 't'},
        {"Manager", "manager", 't'}, {"Template", "template", 't'}, {"PresentationFormat", "presentationFormat", 't'},
        {"HyperlinkBase", "hyperlinkBase", 't'}};
    // Two endings, because Transitional and Strict documents spell this relationship type
    // differently.
    const Bytes* part = propertiesPart(package, {"/extended-properties", "/extendedProperties"});
    if (!part) return nullptr;
    Json out = Json::object();
    readPropertiesRoot(*part, "Properties", "opc/extended-properties-invalid", "extended-properties",
                       [&](std::string_view name, std::string text) {
                           for (const Member& member : kMembers) {
                               if (member.element != name) continue;
                               // A view into `text`, so it must not be used once the text branch
                               // has moved the string away. Element names are unique in the table,
                               // so one call moves the text at most once.
                               std::string_view value = trimAscii(text);
                               if (member.kind == 't') {
                                   out.set(member.key, std::move(text));
                               } else if (member.kind == 'b') {
                                   // Any other spelling, such as "yes", leaves the member out
                                   // instead of storing a guess.
                                   if (value == "true" || value == "1") out.set(member.key, true);
                                   else if (value == "false" || value == "0") out.set(member.key, false);
                               } else if (!value.empty() && value.size() <= 18 &&
                                          std::all_of(value.begin(), value.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; })) {
                                   // Eighteen digits at most give 999999999999999999, which fits a
                                   // 64-bit integer, so stoll cannot overflow. Text such as "-1",
                                   // "1.5" or a blank fails the tests above and the member is left
                                   // out.
                                   out.set(member.key, std::stoll(std::string(value)));
                               }
                           }
                       });
    return out;
}

}  // namespace qor::ooxml
