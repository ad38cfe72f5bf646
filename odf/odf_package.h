// The OpenDocument package shared by text, spreadsheet and presentation
// files: a ZIP archive opened under limits that refuse archive bombs before
// anything is inflated, its `mimetype` and `META-INF/manifest.xml` checked,
// every other entry handed back as bytes, and the side parts (meta, settings,
// styles) that any of the three kinds may carry.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fw/json.h"
#include "fw/xml.h"
#include "fw/zip.h"

namespace qor::odf {

using Bytes = std::vector<std::uint8_t>;
using fw::xml::Node;

inline constexpr std::string_view kMimetypePath = "mimetype";
inline constexpr std::string_view kManifestPath = "META-INF/manifest.xml";
inline constexpr std::string_view kDefaultManifestVersion = "1.4";

// Content types of the three document kinds.
inline constexpr std::string_view kTextType = "application/vnd.oasis.opendocument.text";
inline constexpr std::string_view kSpreadsheetType = "application/vnd.oasis.opendocument.spreadsheet";
inline constexpr std::string_view kPresentationType = "application/vnd.oasis.opendocument.presentation";

// Archive limits; 0 switches a check off.
struct PackageLimits {
    std::uint64_t maxParts = 4096;              // ZIP entries, directories included (entry-count bombs)
    std::uint64_t maxUncompressed = 268435456;  // declared uncompressed bytes in total (size bombs)
    std::uint64_t maxRatio = 200;               // uncompressed-to-compressed ratio of one entry (deflate bombs)

    // The defaults overlaid with the members `maxParts`, `maxUncompressed`,
    // `maxRatio` of an options record; other members are left alone. A given
    // limit that is not a finite number >= 0 fails with ContractError
    // "odf/contract-error/pkg".
    static PackageLimits fromOptions(const fw::Json& options);
};

struct ManifestEntry {
    std::string fullPath;   // "" when absent
    std::string mediaType;  // "" when absent
    std::optional<std::string> version;
    std::optional<std::string> size;  // as written
    bool encrypted = false;           // carries <manifest:encryption-data>
};

struct Manifest {
    std::string version{kDefaultManifestVersion};
    std::vector<ManifestEntry> entries;

    const ManifestEntry* find(std::string_view fullPath) const;
    bool anyEncrypted() const;
};

struct Package {
    std::string mimetype;  // trimmed
    Manifest manifest;
    // Every entry but the mimetype, the manifest and directories, by path as stored.
    std::map<std::string, Bytes, std::less<>> parts;
    // content.xml while openPackageAs leaves it compressed (a view into the
    // archive; checked, and UTF-8 as it is): streamContent reads it piece by
    // piece, contentText inflates it into `parts`.
    std::optional<fw::ZipDeferred> deferredContent;

    const Bytes* part(std::string_view path) const;
};

// Opens an archive. Fails with ParseError "odf/parse-error/zip-bomb",
// "odf/parse-error/pkg", "odf/parse-error/mimetype" or "odf/parse-error/manifest".
Package readPackage(std::span<const std::uint8_t> bytes, const PackageLimits& limits = {});

// The trimmed text of a mimetype entry (may be empty).
std::string parseMimetype(std::span<const std::uint8_t> bytes);
bool isKnownDocumentType(std::string_view mimetype);
Manifest parseManifest(std::string_view text);

// Part bytes as text: malformed UTF-8 becomes U+FFFD, a byte-order mark goes.
std::string decodeText(std::span<const std::uint8_t> bytes);

// Parses XML, turning a fault into ParseError "odf/parse-error/{label}" with
// message "{label}: {fault}", the fault as cause and `context`.
fw::xml::Document parseXmlOrThrow(std::string_view text, std::string_view label, const fw::Json& context = {});

// ---------------------------------------------------------------- side parts

// meta.xml: the later of two equal elements wins.
struct Meta {
    std::optional<std::string> title, creator, date, generator, initialCreator, creationDate;
};
Meta parseMeta(std::string_view text);

// settings.xml: its configuration item sets, raw.
struct Settings {
    std::shared_ptr<const fw::xml::Document> xml;
    std::vector<const Node*> itemSets;
};
Settings parseSettings(std::string_view text);

// styles.xml: the children of its named, automatic and master styles, raw,
// and its font-face declarations.
struct Styles {
    std::shared_ptr<const fw::xml::Document> xml;
    std::vector<const Node*> styles;
    std::vector<const Node*> automaticStyles;
    std::vector<const Node*> masterStyles;
    std::vector<const Node*> fontFaces;  // style:font-face
};
Styles parseStyles(std::string_view text);

// ---------------------------------------------------------------- one kind

enum class DocumentKind { Text, Spreadsheet, Presentation };

// A package opened as one document kind: checked, side parts read (their
// bytes then leave `package.parts`), and content.xml parsed (its tree points
// into `package`'s bytes, so the two travel together).
struct OpenedDocument {
    Package package;
    std::optional<Meta> meta;
    std::optional<Settings> settings;
    std::optional<Styles> styles;
    std::unique_ptr<std::string> contentText;  // only when content.xml needed re-encoding
    fw::xml::Document content;
    const Node* body = nullptr;  // office:body
};

// Opens, checks the content type ("odt: unexpected mimetype ..."), refuses an
// encrypted package, reads the side parts and parses content.xml. Failures are
// ParseError "odf/parse-error/{odt,ods,odp}", "odf/parse-error/encrypted",
// "odf/parse-error/{meta,settings,styles}" or those of readPackage.
OpenedDocument openDocument(std::span<const std::uint8_t> bytes, DocumentKind kind, const PackageLimits& limits = {});

// The steps of openDocument before content.xml is parsed, for readers that
// parse it their own way (streaming)...
OpenedDocument openPackageAs(std::span<const std::uint8_t> bytes, DocumentKind kind, const PackageLimits& limits = {});
// ...the text of content.xml to parse (valid until `opened` changes)...
std::string_view contentText(OpenedDocument& opened);
// ...and the checks of the parsed content, which set `opened.body`.
void checkContent(OpenedDocument& opened, DocumentKind kind);
// Called in a catch block while content.xml is parsed: rethrows an OdfError
// as it is and any other fault as ParseError "odf/parse-error/{kind}".
[[noreturn]] void contentXmlFault(DocumentKind kind);
// The three steps for a reader that reads the body as it streams past.
void streamContent(OpenedDocument& opened, DocumentKind kind, const fw::xml::StreamedChildren& streamed);
// Lets go of content.xml's tree and bytes once the reader holds its records.
void releaseContent(OpenedDocument& opened);

}  // namespace qor::odf
