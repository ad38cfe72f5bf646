/*
 * Turns the bytes of an OOXML archive into a Package of content types, parts and relationships.
 * readPackage unzips under the count, size and ratio limits and gives the entries to
 * packageFromEntries, which checks the nesting of markup entries before it parses anything, then
 * reads the content types, then files each remaining entry as a relationship list or a part. ZIP
 * entry names have no leading slash while part names do, and the path helpers convert between the
 * two. Malformed input is reported as ParseError with an "opc/" code, except that
 * parseRelationships called directly lets the XML parser's own error through.
 */
#include "ooxml/opc_package.h"

#include <algorithm>

#include "fw/archive_screening.h"
#include "fw/short_text.h"
#include "fw/xml.h"
#include "ooxml/ooxml_errors.h"
#include "ooxml/ooxml_namespaces.h"
#include "ooxml/ooxml_text.h"

namespace qor::ooxml {

namespace {

using fw::Json;

constexpr std::string_view kContentTypesEntry = "[Content_Types].xml";

// Selects the entries that get the depth check. The name is lower-cased first, so
// "word/DOCUMENT.XML" is checked as well.
bool isMarkupPart(std::string_view entryName) {
    std::string lower = lowerAscii(entryName);
    return lower.ends_with(".xml") || lower.ends_with(".rels") || lower.ends_with(".vml");
}

const char* breachMessage(fw::ArchiveLimit limit) {
    switch (limit) {
        case fw::ArchiveLimit::Parts: return "OPC: too many parts in archive";
        case fw::ArchiveLimit::Uncompressed: return "OPC: uncompressed payload exceeds limit";
        case fw::ArchiveLimit::Ratio: break;
    }
    // The ratio case breaks out of the switch to this line, so the function returns a message on
    // every path.
    return "OPC: per-entry compression ratio exceeds limit";
}

// Just past the first `terminator` at or after `from`; null when there is none.
const char* pastTerminator(const char* from, const char* end, std::string_view terminator) {
    // The search starts at `from` itself, so the result lies beyond the whole terminator: for
    // "<?x?>" it is the character after ">".
    const std::string_view rest(from, static_cast<std::size_t>(end - from));
    const std::size_t at = rest.find(terminator);
    return at == std::string_view::npos ? nullptr : from + at + terminator.size();
}

// The ">" that ends the start tag at `lt`, outside quoted attribute values;
// null when the tag is not closed.
const char* startTagEnd(const char* lt, const char* end) {
    for (const char* p = lt + 1; p < end; ++p) {
        if (*p == '>') return p;
        if (*p == '"' || *p == '\'') {
            // Jumps to the matching quote of the same kind, so in <a t="x>y"> the first ">" does
            // not end the tag. A value that never closes leaves p at the end, which must return
            // here before the loop steps past it.
            p = fw::findNear(p + 1, end, *p);
            if (p == end) return nullptr;
        }
    }
    return nullptr;
}

}  // namespace

ArchiveLimits ArchiveLimits::fromOptions(const Json& options) {
    ArchiveLimits limits;
    auto take = [&](const char* name, std::uint64_t& slot) {
        const Json& value = options[name];
        // A negative or non-integer value leaves the default standing. Zero passes this test and
        // is stored, which turns the check off.
        if (value.isInteger() && value.asNumber() >= 0) slot = static_cast<std::uint64_t>(value.asNumber());
    };
    take("maxParts", limits.maxParts);
    take("maxUncompressed", limits.maxUncompressed);
    take("maxRatio", limits.maxRatio);
    take("maxDepth", limits.maxDepth);
    return limits;
}

std::optional<std::string> ContentTypes::lookup(std::string_view partName) const {
    if (auto it = overrides.find(partName); it != overrides.end()) return it->second;
    auto dot = partName.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    // Only the part's own extension is lower-cased: "/word/media/a.PNG" is looked up as "png". A
    // name without a dot has already returned none.
    if (auto it = defaults.find(lowerAscii(partName.substr(dot + 1))); it != defaults.end()) return it->second;
    return std::nullopt;
}

const Bytes* Package::part(std::string_view name) const {
    auto it = parts.find(name);
    // The pointer refers into the map, so it is good only while the package lives and keeps that
    // part.
    return it == parts.end() ? nullptr : &it->second;
}

const Relationships& Package::relsOf(std::string_view owner) const {
    // Static, because the function returns a reference that has to outlive the call even when the
    // owner has no relationships.
    static const Relationships none;
    auto it = rels.find(owner);
    return it == rels.end() ? none : it->second;
}

bool isRelsPath(std::string_view entryName) {
    if (entryName == "_rels/.rels") return true;
    if (!entryName.ends_with(".rels")) return false;
    auto slash = entryName.rfind('/');
    // The folder of "word/_rels/document.xml.rels" is "word/_rels" and matches. "word/a.rels" does
    // not, so packageFromEntries keeps it as an ordinary part.
    return slash != std::string_view::npos && entryName.substr(0, slash).ends_with("/_rels");
}

std::string ownerPartFromRels(std::string_view entryName) {
    if (entryName == "_rels/.rels") return "/";
    auto slash = entryName.rfind('/');
    std::string_view file = entryName.substr(slash + 1);
    file.remove_suffix(std::min<std::size_t>(file.size(), 5));  // ".rels"
    std::string_view relsFolder = entryName.substr(0, slash);   // ".../_rels"
    // Expects a name that isRelsPath accepts. Cutting five characters takes "_rels" off and keeps
    // the slash before it: "word/_rels" becomes "word/", which with "document.xml" gives
    // "/word/document.xml".
    std::string_view folder = relsFolder.substr(0, relsFolder.size() - 5);
    return "/" + std::string(folder) + std::string(file);
}

std::string relsPathFor(std::string_view partName) {
    if (partName.empty() || partName == "/") return "_rels/.rels";
    if (partName.front() == '/') partName.remove_prefix(1);
    auto slash = partName.rfind('/');
    // The folder keeps its trailing slash, so "/word/document.xml" gives "word/" + "_rels/" +
    // "document.xml" + ".rels".
    std::string_view folder = slash == std::string_view::npos ? "" : partName.substr(0, slash + 1);
    std::string_view file = slash == std::string_view::npos ? partName : partName.substr(slash + 1);
    return std::string(folder) + "_rels/" + std::string(file) + ".rels";
}

std::string resolveTarget(std::string_view sourcePart, std::string_view target) {
    if (target.starts_with('/')) return std::string(target);
    // Without a slash, rfind gives npos and adding 1 wraps to 0, so the folder is empty.
    std::string_view folder = sourcePart.substr(0, sourcePart.rfind('/') + 1);
    std::string path = std::string(folder) + std::string(target);
    // The segments are views into `path`, which must stay unchanged until they are joined. From
    // "/ppt/slides/slide1.xml", the target "../media/a.png" pushes ppt and slides, pops slides,
    // then pushes media and a.png, giving "/ppt/media/a.png".
    std::vector<std::string_view> segments;
    std::string_view rest = path;
    while (!rest.empty()) {
        auto slash = rest.find('/');
        std::string_view segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (segment.empty() || segment == ".") continue;
        if (segment == "..") {
            // At the root there is nothing to pop and the ".." is dropped; climbsOutOfPackage is
            // the way to detect that case.
            if (!segments.empty()) segments.pop_back();
            continue;
        }
        segments.push_back(segment);
    }
    std::string out;
    for (std::string_view segment : segments) out.append("/").append(segment);
    return out.empty() ? "/" : out;
}

bool climbsOutOfPackage(std::string_view sourcePart, std::string_view target) {
    // Absolute targets are not walked, in line with resolveTarget, which returns them as they are.
    if (target.starts_with('/')) return false;
    std::string_view folder = sourcePart.substr(0, sourcePart.rfind('/') + 1);
    std::string path = std::string(folder) + std::string(target);
    std::size_t depth = 0;
    // The last segment ends at path.size(), which sets start one past it and ends the loop.
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t slash = std::min(path.find('/', start), path.size());
        std::string_view segment(path.data() + start, slash - start);
        start = slash + 1;
        if (segment.empty() || segment == ".") continue;
        // Counts folder levels. From "/ppt/slides/slide1.xml" the depth is 2, so two ".." bring it
        // to 0 and a third reports the climb; the test reads the depth before the decrement.
        if (segment != "..") ++depth;
        else if (depth-- == 0) return true;
    }
    return false;
}

ContentTypes parseContentTypes(std::string_view text) {
    fw::xml::Document doc;
    try {
        doc = fw::xml::parse(text, {}, OOXML_PREFIXES);
    } catch (const std::exception&) {
        throw ParseError("OPC: failed to parse [Content_Types].xml", "opc/invalid-content-types", {},
                         std::current_exception());
    }
    const fw::xml::Node* root = doc.root();
    if (!root || root->name() != "Types")
        throw ParseError("OPC: expected <Types>, got <" + std::string(root ? root->name() : "") + ">",
                         "opc/content-types-bad-root");
    ContentTypes types;
    for (const fw::xml::Node* child : root->children) {
        if (!child->isElement()) continue;
        auto type = child->attr("ContentType");
        if (child->name() == "Default") {
            auto ext = child->attr("Extension");
            // emplace keeps the first entry when an extension is declared twice; the overrides
            // below work the same way. Entries lacking either attribute are skipped.
            if (ext && type) types.defaults.emplace(std::string(*ext), std::string(*type));
        } else if (child->name() == "Override") {
            auto name = child->attr("PartName");
            if (name && type) types.overrides.emplace(std::string(*name), std::string(*type));
        }
    }
    return types;
}

Relationships parseRelationships(std::string_view text) {
    // Not wrapped here, since this function does not know the entry name; packageFromEntries
    // catches the error and adds name and owner.
    fw::xml::Document doc = fw::xml::parse(text, {}, OOXML_PREFIXES);
    const fw::xml::Node* root = doc.root();
    if (!root || root->name() != "Relationships")
        throw ParseError("OPC: expected <Relationships>, got <" + std::string(root ? root->name() : "") + ">",
                         "opc/relationships-bad-root");
    Relationships list;
    for (const fw::xml::Node* child : root->children) {
        if (!child->isElement() || child->name() != "Relationship") continue;
        Relationship rel;
        // A missing attribute becomes an empty string and the relationship is still kept, so
        // callers can meet an empty id, type or target.
        rel.id = std::string(child->attr("Id").value_or(""));
        rel.type = std::string(child->attr("Type").value_or(""));
        rel.target = std::string(child->attr("Target").value_or(""));
        if (auto mode = child->attr("TargetMode")) rel.targetMode = std::string(*mode);
        list.push_back(std::move(rel));
    }
    return list;
}

bool nestingWithin(std::span<const std::uint8_t> markup, std::uint64_t maxDepth) {
    const char* p = reinterpret_cast<const char*>(markup.data());
    const char* const end = p + markup.size();
    std::uint64_t depth = 0;
    while ((p = fw::findNear(p, end, '<')) != end) {
        // Yields 0 when "<" is the last byte, which avoids reading past the end. The start tag
        // branch then finds no ">" and the scan stops.
        const char kind = end - p > 1 ? p[1] : 0;
        if (kind == '!' || kind == '?') {
            const std::string_view rest(p, static_cast<std::size_t>(end - p));
            const std::string_view terminator = kind == '?'                    ? "?>"
                                                : rest.starts_with("<!--")      ? "-->"
                                                : rest.starts_with("<![CDATA[") ? "]]>"
                                                                                : ">";
            p = pastTerminator(p, end, terminator);
        } else if (kind == '/') {
            const char* gt = fw::findNear(p, end, '>');
            // The depth is unsigned, so a stray end tag at level 0 must not decrement it.
            if (gt != end && depth > 0) --depth;
            p = gt != end ? gt + 1 : nullptr;
        } else {
            const char* gt = startTagEnd(p, end);
            // The order of the tests matters: only a closed tag that is not self-closing reaches
            // the increment. <a><b/></a> peaks at 1 and passes a limit of 1, while <a><b> reaches
            // 2 and fails it. A limit of 0 would refuse the first open element, so callers treat 0
            // as "off" beforehand.
            if (gt && gt[-1] != '/' && ++depth > maxDepth) return false;
            p = gt ? gt + 1 : nullptr;
        }
        if (!p) break;
    }
    return true;
}

Package packageFromEntries(std::vector<std::pair<std::string, Bytes>> entries, const ArchiveLimits& limits) {
    // Runs over all markup entries, the content types included, before the first call to the XML
    // parser.
    if (limits.maxDepth) {
        for (const auto& [name, bytes] : entries) {
            if (isMarkupPart(name) && !nestingWithin(bytes, limits.maxDepth))
                throw ParseError("OPC: part " + name + " nests elements deeper than " + std::to_string(limits.maxDepth),
                                 "opc/xml-too-deep", Json::Object{{"name", name}, {"max", limits.maxDepth}});
        }
    }
    Package package;
    auto contentTypes = std::find_if(entries.begin(), entries.end(),
                                     [](const auto& entry) { return entry.first == kContentTypesEntry; });
    if (contentTypes == entries.end())
        throw ParseError("OPC: missing [Content_Types].xml", "opc/missing-content-types");
    package.contentTypes = parseContentTypes(fw::xml::bytesAsText(contentTypes->second));

    // If two entries share a name, the later one replaces the earlier in parts and rels, whereas
    // the content types come from the first match.
    for (auto& [name, bytes] : entries) {
        if (name == kContentTypesEntry || name.ends_with('/')) continue;
        if (isRelsPath(name)) {
            std::string owner = ownerPartFromRels(name);
            try {
                package.rels[owner] = parseRelationships(fw::xml::bytesAsText(bytes));
            } catch (const std::exception&) {
                // Covers XML faults and a wrong root alike; the underlying error travels along as
                // the cause.
                throw ParseError("OPC: failed to parse rels", "opc/invalid-rels",
                                 Json::Object{{"name", name}, {"owner", owner}}, std::current_exception());
            }
            continue;
        }
        package.parts["/" + name] = std::move(bytes);
    }
    return package;
}

Package readPackage(std::span<const std::uint8_t> bytes, const ArchiveLimits& limits) {
    std::vector<std::pair<std::string, Bytes>> entries;
    try {
        // maxDepth is left out because it applies to the extracted markup, in packageFromEntries.
        fw::ArchiveScreenLimits screen{limits.maxParts, limits.maxUncompressed, limits.maxRatio};
        entries = fw::unzipScreened(bytes, screen, [](const fw::ArchiveBreach& breach) {
                      throw ParseError(breachMessage(breach.limit), "opc/zip-bomb", breach.context);
                  }).release();
    } catch (const OoxmlError&) {
        // Lets the limit error raised in the callback pass unchanged; the next handler would
        // relabel it "opc/invalid-zip".
        throw;
    } catch (const std::exception& e) {
        throw ParseError(std::string("OPC: failed to unzip archive: ") + e.what(), "opc/invalid-zip", {},
                         std::current_exception());
    }
    // Called outside the try block, so that its own error codes are not turned into
    // "opc/invalid-zip".
    return packageFromEntries(std::move(entries), limits);
}

}  // namespace qor::ooxml
