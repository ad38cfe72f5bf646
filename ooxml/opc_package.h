// The Open Packaging Conventions layer shared by DOCX, XLSX and PPTX: a ZIP
// archive opened into content types, parts and relationships, under limits
// that refuse archive bombs and runaway nesting before anything is inflated.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fw/json.h"
#include "ooxml/limits.h"

namespace qor::ooxml {

// Archive limits; 0 switches a check off.
struct ArchiveLimits {
    std::uint64_t maxParts = DEFAULT_MAX_PARTS;              // ZIP entries, directories included
    std::uint64_t maxUncompressed = DEFAULT_MAX_UNCOMPRESSED;  // declared uncompressed bytes in total
    std::uint64_t maxRatio = DEFAULT_MAX_RATIO;              // uncompressed-to-compressed ratio of one entry
    std::uint64_t maxDepth = DEFAULT_MAX_DEPTH;              // element nesting in .xml, .rels and .vml parts

    // The defaults overlaid with the non-negative integer members `maxParts`,
    // `maxUncompressed`, `maxRatio`, `maxDepth` of an options record.
    static ArchiveLimits fromOptions(const fw::Json& options);
};

using Bytes = std::vector<std::uint8_t>;

struct ContentTypes {
    std::map<std::string, std::string, std::less<>> defaults;   // extension as written -> type
    std::map<std::string, std::string, std::less<>> overrides;  // part name -> type

    // The override of the exact part name, else the default of its lower-cased
    // extension (a default written in upper case is never found), else none.
    std::optional<std::string> lookup(std::string_view partName) const;
};

struct Relationship {
    std::string id;
    std::string type;
    std::string target;
    std::optional<std::string> targetMode;

    bool external() const { return targetMode == "External"; }
};
using Relationships = std::vector<Relationship>;

// A part no reader looked at, for the model's list of what it left aside.
struct UnmodelledPart {
    std::string partName;
    std::string contentType;
};

struct Package {
    ContentTypes contentTypes;
    // "/word/document.xml" -> bytes; neither the content types, relationship
    // parts nor directory entries are parts.
    std::map<std::string, Bytes, std::less<>> parts;
    // Owner part name ("/" for the package) -> its relationships in file order.
    std::map<std::string, Relationships, std::less<>> rels;

    const Bytes* part(std::string_view name) const;
    // The owner's relationships; empty when it has none.
    const Relationships& relsOf(std::string_view owner) const;
};

// Opens an archive. Fails with ParseError "opc/zip-bomb", "opc/invalid-zip",
// "opc/xml-too-deep", "opc/missing-content-types", "opc/content-types-bad-root",
// "opc/invalid-content-types" or "opc/invalid-rels".
Package readPackage(std::span<const std::uint8_t> bytes, const ArchiveLimits& limits = {});

// The steps after extraction, on an entry table in archive order (ZIP entry
// names without a leading "/"): depth check, content types, relationships.
Package packageFromEntries(std::vector<std::pair<std::string, Bytes>> entries, const ArchiveLimits& limits = {});

// "_rels/.rels", or a name ending in ".rels" whose folder ends in "/_rels".
bool isRelsPath(std::string_view entryName);
// The part a relationship entry belongs to: "/" for "_rels/.rels";
// word/_rels/document.xml.rels gives "/word/document.xml".
std::string ownerPartFromRels(std::string_view entryName);
// The relationship entry of a part: "_rels/.rels" for "/" or "", otherwise
// folder + "_rels/" + file name + ".rels", without a leading "/".
std::string relsPathFor(std::string_view partName);
// A target resolved against the folder of the source part; a target starting
// with "/" is returned as is. ".." never climbs above the root. No
// percent-decoding: external targets are the caller's to recognise.
std::string resolveTarget(std::string_view sourcePart, std::string_view target);
// Whether a relative target climbs above the package root from the folder
// of the source part ("../../../etc/passwd" from "/ppt/slides/slide1.xml"),
// which resolveTarget silently stops at the root.
bool climbsOutOfPackage(std::string_view sourcePart, std::string_view target);

// Content types and relationships from their part's text.
ContentTypes parseContentTypes(std::string_view text);
Relationships parseRelationships(std::string_view text);

// The element nesting of markup, as the depth check counts it: start tags
// that are not empty-element tags open a level, end tags close one; comments,
// CDATA, processing instructions and declarations are skipped. Unclosed markup
// ends the scan. Returns true when the depth never passes `maxDepth`.
bool nestingWithin(std::span<const std::uint8_t> markup, std::uint64_t maxDepth);

}  // namespace qor::ooxml
