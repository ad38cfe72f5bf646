/*
 * Opens OpenDocument archives and turns their XML parts into records and trees. openPackageAs
 * unpacks the archive, checks type and encryption, and parses the side parts, but leaves
 * content.xml alone. openDocument then parses the content whole, while streamContent works on a
 * document already opened and can parse it during inflation; both finish in checkContent, which
 * sets the body. Until it is parsed, the content sits either among the parts or, still compressed,
 * in deferredContent. Failures are reported as ParseError with a code naming the part or format,
 * and bad limits as ContractError.
 */
#include "odf/odf_package.h"

#include <cmath>

#include "core/text.h"
#include "fw/utf8.h"
#include "fw/archive_screening.h"
#include "fw/xml_encoding.h"
#include "odf/odf_errors.h"
#include "odf/odf_names.h"

namespace qor::odf {

namespace {

using fw::Json;

constexpr std::string_view kContentPath = "content.xml";

// Any archive fault past the screening means the file is no package.
template <class Work>
void asPackageFault(Work&& work) {
    // The first handler lets the errors thrown by the breach callback keep their zip-bomb code.
    // Without it the second one would relabel them as an invalid ZIP.
    try {
        work();
    } catch (const OdfError&) {
        throw;
    } catch (const std::exception&) {
        throw ParseError("pkg: not a valid ZIP archive", "odf/parse-error/pkg", {}, std::current_exception());
    }
}

// Archive bombs are refused from the central directory, before anything is
// inflated.
fw::ZipEntries unzipScreened(std::span<const std::uint8_t> bytes, const PackageLimits& limits, bool deferContent) {
    auto onBreach = [](const fw::ArchiveBreach& breach) {
        // The last message covers whatever limit is neither Parts nor Uncompressed, so a new kind
        // of limit needs its own case here.
        const char* message = breach.limit == fw::ArchiveLimit::Parts ? "pkg: too many entries in archive"
                              : breach.limit == fw::ArchiveLimit::Uncompressed
                                  ? "pkg: uncompressed payload exceeds limit"
                                  : "pkg: per-entry compression ratio exceeds limit";
        throw ParseError(message, "odf/parse-error/zip-bomb", breach.context);
    };
    // Only the exact name is held back, and only on request; readPackage asks for no deferral and
    // so finds content.xml among the parts.
    auto defer = [deferContent](const fw::ZipEntryInfo& entry) { return deferContent && entry.name == kContentPath; };
    fw::ZipEntries entries;
    asPackageFault([&] {
        entries = fw::unzipScreened(bytes, {limits.maxParts, limits.maxUncompressed, limits.maxRatio}, onBreach, defer);
    });
    return entries;
}

// A first pass over a compressed content.xml checks its size and CRC as the
// whole-entry read would, and whether it can be parsed as it comes: UTF-8
// needing no mending, in no other declared encoding.
bool streamsAsItIs(const fw::ZipDeferred& content) {
    // Only the start is kept, for the encoding test, while the UTF-8 check sees the whole entry.
    // With 60 KiB kept, a 16 KiB piece adds just 4 KiB.
    constexpr std::size_t kStartBytes = std::size_t{64} << 10;  // far more than an XML declaration
    fw::utf8::PieceCheck check;
    std::string start;
    asPackageFault([&] {
        // This pass runs to the end even when the text is already known to be malformed, because
        // later reads of the entry rely on its checks.
        fw::inflateEntry(content, [&](std::span<const std::uint8_t> piece) {
            check.feed(piece);
            if (start.size() < kStartBytes)
                start.append(fw::xml::bytesAsText(piece.first(std::min(piece.size(), kStartBytes - start.size()))));
        });
    });
    std::string_view head = start;
    // The byte order mark is skipped so that an XML declaration stands at the very start of what
    // is tested.
    if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
    return check.wellFormed() && fw::xml::readsAsUtf8(head);
}

// An entry already checked by streamsAsItIs, whole.
Bytes inflateWhole(const fw::ZipDeferred& entry) {
    Bytes out;
    // The declared size can be reserved at once, since the earlier pass has compared it with the
    // real data.
    out.reserve(static_cast<std::size_t>(entry.originalSize));
    fw::inflateEntry(entry, [&](std::span<const std::uint8_t> piece) { out.insert(out.end(), piece.begin(), piece.end()); },
                     false);
    return out;
}

// Opens an archive; with `deferContent`, content.xml stays compressed when it
// can be read as it is inflated.
Package unpack(std::span<const std::uint8_t> bytes, const PackageLimits& limits, bool deferContent) {
    fw::ZipEntries entries = unzipScreened(bytes, limits, deferContent);
    std::optional<fw::ZipDeferred> content;
    // Nothing is deferred when the caller did not ask for it or the archive has no content.xml;
    // the latter is reported by openPackageAs, not here.
    if (!entries.deferred().empty()) {
        // The last of entries of the same name wins, as in the table.
        content = entries.deferred().back();
        if (!streamsAsItIs(*content)) {
            // Content that cannot be streamed joins the ordinary entries, and the deferred copy is
            // dropped so that only one source remains. contentText mends its encoding later if
            // needed.
            entries.set(content->name, inflateWhole(*content));
            content.reset();
        }
    }
    // The mimetype is tested before the manifest, so an ordinary ZIP file is reported as lacking
    // its mimetype.
    const Bytes* mimetype = entries.find(kMimetypePath);
    if (!mimetype) throw ParseError("pkg: missing mimetype", "odf/parse-error/pkg");
    Package package;
    package.mimetype = parseMimetype(*mimetype);
    if (package.mimetype.empty()) throw ParseError("mimetype: empty", "odf/parse-error/mimetype");
    const Bytes* manifest = entries.find(kManifestPath);
    if (!manifest) throw ParseError("pkg: missing META-INF/manifest.xml", "odf/parse-error/pkg");
    package.manifest = parseManifest(decodeText(*manifest));
    // The table is given up here so that the bytes can be moved into the package instead of
    // copied. The mimetype and manifest are left out because they already have their own fields,
    // and names ending in a slash are folders.
    for (auto& [name, data] : entries.release()) {
        if (name == kMimetypePath || name == kManifestPath || name.ends_with('/')) continue;
        package.parts.emplace(std::move(name), std::move(data));
    }
    package.deferredContent = std::move(content);
    return package;
}

// The full text of the element's descendants.
std::string textOf(const Node& element) { return fw::xml::textContent(element); }

// The label serves as both message prefix and last segment of the code, so "meta" gives
// "odf/parse-error/meta". The returned node belongs to doc and must not outlive it.
const Node* rootOf(const fw::xml::Document& doc, std::string_view expected, std::string_view label) {
    const Node* root = doc.root();
    if (!isNamed(root, expected))
        throw ParseError(std::string(label) + ": unexpected root <" + std::string(root ? root->name() : "") + ">",
                         "odf/parse-error/" + std::string(label));
    return root;
}

// A null parent gives an empty list, so callers can pass the result of childNamed straight in and
// treat an absent section as an empty one.
std::vector<const Node*> elementChildren(const Node* parent) {
    std::vector<const Node*> out;
    if (!parent) return out;
    for (const Node* child : parent->children)
        if (child->isElement()) out.push_back(child);
    return out;
}

// A new document kind needs a case both here and in typeOf; otherwise it falls through to the
// values for text documents.
const char* labelOf(DocumentKind kind) {
    switch (kind) {
    case DocumentKind::Text: return "odt";
    case DocumentKind::Spreadsheet: return "ods";
    case DocumentKind::Presentation: return "odp";
    }
    return "odt";
}

std::string_view typeOf(DocumentKind kind) {
    switch (kind) {
    case DocumentKind::Text: return kTextType;
    case DocumentKind::Spreadsheet: return kSpreadsheetType;
    case DocumentKind::Presentation: return kPresentationType;
    }
    return kTextType;
}

}  // namespace

// An absent or null option keeps the default limit. A value of the wrong type, a negative one or
// one that is not finite is the caller's mistake, hence ContractError rather than ParseError.
PackageLimits PackageLimits::fromOptions(const Json& options) {
    PackageLimits limits;
    auto take = [&](const char* name, std::uint64_t& slot) {
        const Json* value = options.isObject() ? options.find(name) : nullptr;
        if (!value || value->isNull()) return;
        if (!value->isNumber() || !std::isfinite(value->asNumber()) || value->asNumber() < 0)
            throw ContractError(std::string("pkg: ") + name + " must be a finite number >= 0 (0 disables)",
                                "odf/contract-error/pkg", Json::Object{{"limit", name}});
        double number = value->asNumber();
        // Converting a double beyond the 64-bit range is undefined, so the cut lies a little below
        // 2^64, about 1.845e19: 1e20 becomes UINT64_MAX, while 2.9 is truncated to 2.
        slot = number >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(number);
    };
    take("maxParts", limits.maxParts);
    take("maxUncompressed", limits.maxUncompressed);
    take("maxRatio", limits.maxRatio);
    return limits;
}

// When a path is listed twice the first entry wins. The pointer refers into entries and is
// invalidated when that vector grows.
const ManifestEntry* Manifest::find(std::string_view fullPath) const {
    for (const ManifestEntry& entry : entries)
        if (entry.fullPath == fullPath) return &entry;
    return nullptr;
}

bool Manifest::anyEncrypted() const {
    for (const ManifestEntry& entry : entries)
        if (entry.encrypted) return true;
    return false;
}

// The pointer stays usable only while the part remains in the map; openPackageAs and
// releaseContent both erase parts.
const Bytes* Package::part(std::string_view path) const {
    auto it = parts.find(path);
    return it == parts.end() ? nullptr : &it->second;
}

std::string decodeText(std::span<const std::uint8_t> bytes) { return fw::utf8::fromBytes(bytes); }

fw::xml::Document parseXmlOrThrow(std::string_view text, std::string_view label, const Json& context) {
    try {
        return fw::xml::parse(text, {}, ODF_PREFIXES);
    } catch (const std::exception& error) {
        // The parser's own error is kept as the cause, and its text follows the label in the
        // message.
        throw ParseError(std::string(label) + ": " + error.what(), "odf/parse-error/" + std::string(label), context,
                         std::current_exception());
    }
}

std::string parseMimetype(std::span<const std::uint8_t> bytes) {
    // Trimming matters because openPackageAs compares the type exactly, and a trailing line break
    // would make it fail.
    return std::string(core::trimWhite(decodeText(bytes)));
}

bool isKnownDocumentType(std::string_view mimetype) {
    return mimetype == kTextType || mimetype == kSpreadsheetType || mimetype == kPresentationType;
}

Manifest parseManifest(std::string_view text) {
    fw::xml::Document doc = parseXmlOrThrow(text, "manifest");
    const Node* root = rootOf(doc, "manifest:manifest", "manifest");
    Manifest manifest;
    if (auto version = attrText(*root, "manifest:version")) manifest.version = *version;
    for (const Node* child : root->children) {
        if (!isNamed(child, "manifest:file-entry")) continue;
        ManifestEntry entry;
        entry.fullPath = attrOr(*child, "manifest:full-path");
        entry.mediaType = attrOr(*child, "manifest:media-type");
        entry.version = attrText(*child, "manifest:version");
        entry.size = attrText(*child, "manifest:size");
        // The mere presence of the element marks the entry as encrypted; its details are not read.
        // One such entry is enough for openPackageAs to refuse the document.
        entry.encrypted = childNamed(*child, "manifest:encryption-data") != nullptr;
        manifest.entries.push_back(std::move(entry));
    }
    return manifest;
}

Package readPackage(std::span<const std::uint8_t> bytes, const PackageLimits& limits) {
    return unpack(bytes, limits, false);
}

Meta parseMeta(std::string_view text) {
    fw::xml::Document doc = parseXmlOrThrow(text, "meta");
    const Node* root = rootOf(doc, "office:document-meta", "meta");
    Meta meta;
    // Each row ties an element name to the member it fills, so a further field needs only a new
    // row. If an element occurs twice, the later one overwrites the earlier.
    const struct {
        std::string_view name;
        std::optional<std::string> Meta::*field;
    } fields[] = {{"dc:title", &Meta::title},
                  {"dc:creator", &Meta::creator},
                  {"dc:date", &Meta::date},
                  {"meta:generator", &Meta::generator},
                  {"meta:initial-creator", &Meta::initialCreator},
                  {"meta:creation-date", &Meta::creationDate}};
    for (const Node* child : elementChildren(childNamed(*root, "office:meta")))
        for (const auto& field : fields)
            if (isNamed(child, field.name)) meta.*field.field = textOf(*child);
    return meta;
}

Settings parseSettings(std::string_view text) {
    // The item sets are raw pointers into this tree, so it lives on the heap and is handed to the
    // result. Moving the shared pointer below leaves the nodes where they are.
    auto doc = std::make_shared<fw::xml::Document>(parseXmlOrThrow(text, "settings"));
    const Node* root = rootOf(*doc, "office:document-settings", "settings");
    Settings settings;
    for (const Node* child : elementChildren(childNamed(*root, "office:settings")))
        if (isNamed(child, "config:config-item-set")) settings.itemSets.push_back(child);
    settings.xml = std::move(doc);
    return settings;
}

Styles parseStyles(std::string_view text) {
    auto doc = std::make_shared<fw::xml::Document>(parseXmlOrThrow(text, "styles"));
    const Node* root = rootOf(*doc, "office:document-styles", "styles");
    Styles styles;
    // A missing section leaves its list empty. As with the settings, these pointers stay valid
    // only as long as the xml member keeps the tree alive.
    styles.styles = elementChildren(childNamed(*root, "office:styles"));
    styles.automaticStyles = elementChildren(childNamed(*root, "office:automatic-styles"));
    styles.masterStyles = elementChildren(childNamed(*root, "office:master-styles"));
    for (const Node* face : elementChildren(childNamed(*root, "office:font-face-decls")))
        if (isNamed(face, "style:font-face")) styles.fontFaces.push_back(face);
    styles.xml = std::move(doc);
    return styles;
}

// On return the content tree and body are still unset; openDocument or streamContent has to fill
// them. The type is compared first, so a file of another format gets that message even when it is
// encrypted.
OpenedDocument openPackageAs(std::span<const std::uint8_t> bytes, DocumentKind kind, const PackageLimits& limits) {
    const std::string label = labelOf(kind);
    const std::string code = "odf/parse-error/" + label;
    OpenedDocument opened;
    opened.package = unpack(bytes, limits, true);
    const Package& package = opened.package;
    if (package.mimetype != typeOf(kind))
        throw ParseError(label + ": unexpected mimetype \"" + package.mimetype + "\"", code,
                         Json::Object{{"expected", typeOf(kind)}});
    // An encrypted package's parts are ciphertext: say so rather than fail on
    // their XML.
    if (package.manifest.anyEncrypted())
        throw ParseError(label + ": the document is encrypted (password-protected); save it without a password first",
                         "odf/parse-error/encrypted");
    // Both places must be looked at, because content that can be streamed is not among the parts.
    if (!package.part(kContentPath) && !package.deferredContent) throw ParseError(label + ": missing content.xml", code);

    // These parts are optional and leave their record unset when absent, but one that is present
    // and malformed fails the whole opening.
    if (const Bytes* meta = package.part("meta.xml")) opened.meta = parseMeta(decodeText(*meta));
    if (const Bytes* settings = package.part("settings.xml")) opened.settings = parseSettings(decodeText(*settings));
    if (const Bytes* styles = package.part("styles.xml")) opened.styles = parseStyles(decodeText(*styles));
    // The side parts live on as their records; their bytes (megabytes of
    // styles in a long document) need not.
    for (const char* side : {"meta.xml", "settings.xml", "styles.xml"}) opened.package.parts.erase(side);
    return opened;
}

std::string_view contentText(OpenedDocument& opened) {
    // The content tree points into the part's bytes where it can, so a large
    // document is not held twice.
    Package& package = opened.package;
    // After this step the content is an ordinary part, which the lookup below depends on. It must
    // not be called once releaseContent has run, as there would be no part to dereference.
    if (package.deferredContent) {
        package.parts.insert_or_assign(std::string(kContentPath), inflateWhole(*package.deferredContent));
        package.deferredContent.reset();
    }
    const Bytes& content = *package.part(kContentPath);
    // Well-formed bytes are viewed where they lie. Otherwise the decoded copy is kept in opened,
    // behind a pointer so that its address survives a move of opened; either way the view ends
    // with releaseContent.
    if (fw::utf8::isWellFormed(content)) return {reinterpret_cast<const char*>(content.data()), content.size()};
    if (!opened.contentText) opened.contentText = std::make_unique<std::string>(decodeText(content));
    return *opened.contentText;
}

// Call this only from inside a catch block: the bare throw rethrows the exception being handled,
// and without one the program terminates. It never returns normally, so callers do not go on with
// a half-parsed document.
void contentXmlFault(DocumentKind kind) {
    const std::string label = labelOf(kind);
    try {
        throw;
    } catch (const OdfError&) {
        throw;
    } catch (const std::exception& error) {
        throw ParseError(label + ": " + error.what(), "odf/parse-error/" + label, Json::Object{{"part", "content.xml"}},
                         std::current_exception());
    }
}

void checkContent(OpenedDocument& opened, DocumentKind kind) {
    const std::string label = labelOf(kind);
    const std::string code = "odf/parse-error/" + label;
    const Node* root = opened.content.root();
    if (!isNamed(root, "office:document-content"))
        throw ParseError(label + ": unexpected content root <" + std::string(root ? root->name() : "") + ">", code);
    // The body points into the content tree, so it has to be cleared whenever that tree is
    // replaced. The root cannot be null here, since the test above has already thrown in that
    // case.
    opened.body = childNamed(*root, "office:body");
    if (!opened.body) throw ParseError(label + ": missing <office:body> in content.xml", code);
}

// Exceptions raised during parsing go through contentXmlFault, so an OdfError passes unchanged and
// others gain the format's label.
void streamContent(OpenedDocument& opened, DocumentKind kind, const fw::xml::StreamedChildren& streamed) {
    try {
        if (const auto& deferred = opened.package.deferredContent) {
            // Parsed as it is inflated: the whole text is never held.
            fw::xml::PieceParser parser(streamed, {}, ODF_PREFIXES);
            fw::inflateEntry(
                *deferred, [&](std::span<const std::uint8_t> piece) { parser.push(fw::xml::bytesAsText(piece)); },
                false);
            opened.content = parser.finish();
            // The name deferred refers to this very member, so it may be reset only after
            // inflation is over. The content is then held neither as a part nor in compressed
            // form, and cannot be parsed again from opened.
            opened.package.deferredContent.reset();
        } else {
            // This branch serves content that unpack had to inflate because of its encoding;
            // contentText supplies it as UTF-8.
            opened.content = fw::xml::parseStreaming(contentText(opened), streamed, {}, ODF_PREFIXES);
        }
    } catch (...) {
        contentXmlFault(kind);
    }
    checkContent(opened, kind);
}

void releaseContent(OpenedDocument& opened) {
    // The tree goes first because it may point into the text freed below. The side records for
    // meta, settings and styles are untouched and remain usable.
    opened.content = fw::xml::Document();
    opened.body = nullptr;
    opened.contentText.reset();
    opened.package.parts.erase(std::string(kContentPath));
    opened.package.deferredContent.reset();
}

OpenedDocument openDocument(std::span<const std::uint8_t> bytes, DocumentKind kind, const PackageLimits& limits) {
    OpenedDocument opened = openPackageAs(bytes, kind, limits);
    try {
        // The tree may refer to the text instead of copying it, so the part or its decoded copy
        // has to stay in opened for as long as the tree is used.
        opened.content = fw::xml::parseInPlace(contentText(opened), {}, ODF_PREFIXES);
    } catch (...) {
        contentXmlFault(kind);
    }
    checkContent(opened, kind);
    return opened;
}

}  // namespace qor::odf
