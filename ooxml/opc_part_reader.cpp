/*
 * Gives a format reader the parts of one package, as bytes or as parsed trees, while recording
 * each requested name in looked_. parse goes through bytes, then guardDepth, then the XML parser,
 * then markup compatibility if options were given. unmodelled subtracts looked_ from the package's
 * parts, so it is meaningful only after the reader has finished asking. The package is held by
 * reference and must outlive the reader.
 */
#include "ooxml/opc_part_reader.h"

#include "ooxml/limits.h"
#include "ooxml/ooxml_errors.h"
#include "ooxml/ooxml_namespaces.h"

namespace qor::ooxml {

PartReader::PartReader(const Package& package, std::uint64_t archiveDepth, std::optional<MarkupCompatOptions> compat)
    : package_(package), archiveDepth_(archiveDepth), compat_(std::move(compat)) {}

const Bytes* PartReader::bytes(const std::string& partName) {
    looked_.insert(partName);
    return package_.part(partName);
}

std::shared_ptr<fw::xml::Document> PartReader::parse(const std::string& partName) {
    const Bytes* data = bytes(partName);
    if (!data) return nullptr;
    guardDepth(partName, *data);
    // The parser copies only text it had to turn into UTF-8.
    auto doc = std::make_shared<fw::xml::Document>(
        fw::xml::parseInPlace(fw::xml::bytesAsText(*data), {}, OOXML_PREFIXES));
    // An empty document has no root to process.
    if (doc->root() && compat_) processMarkupCompatibility(*doc, *doc->root(), *compat_);
    return doc;
}

void PartReader::guardDepth(const std::string& partName, const Bytes& data) const {
    // The scan is repeated unless the archive limit was set and at least as strict as
    // kMaxWalkDepth; 0 means no limit.
    if (archiveDepth_ && archiveDepth_ <= kMaxWalkDepth) return;
    if (!nestingWithin(data, kMaxWalkDepth))
        throw ParseError("OPC: part " + partName.substr(1) + " nests elements deeper than " +
                             std::to_string(kMaxWalkDepth),
                         "opc/xml-too-deep", fw::Json::Object{{"name", partName.substr(1)}, {"max", kMaxWalkDepth}});
}

std::vector<UnmodelledPart> PartReader::unmodelled() const {
    std::vector<UnmodelledPart> parts;
    for (const auto& [name, bytes] : package_.parts)
        if (!looked_.count(name)) parts.push_back({name, package_.contentTypes.lookup(name).value_or("")});
    return parts;
}

}  // namespace qor::ooxml
