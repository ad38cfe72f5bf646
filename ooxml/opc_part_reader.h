// Hands out a package's parts to a format reader, parsed and put through
// markup compatibility, and remembers which parts the reader looked at, so
// that it can list the ones it never read.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fw/xml.h"
#include "ooxml/markup_compat.h"
#include "ooxml/opc_package.h"

namespace qor::ooxml {

class PartReader {
public:
    // `archiveDepth` is the nesting limit the archive was screened with (0 for
    // none); parts go through markup compatibility only when `compat` is given.
    PartReader(const Package& package, std::uint64_t archiveDepth, std::optional<MarkupCompatOptions> compat);

    // The part's bytes, or null when the package has no such part.
    const Bytes* bytes(const std::string& partName);
    void noteLooked(const std::string& partName) { looked_.insert(partName); }

    // The part's tree, or null when the part is missing. Parsed where the
    // bytes lie: the caller keeps the package alive as long as the tree.
    // XML faults propagate as fw::XmlParseError for the format to name; a
    // part nested deeper than the readers walk fails with "opc/xml-too-deep".
    std::shared_ptr<fw::xml::Document> parse(const std::string& partName);

    // Refuses a part nested deeper than the readers' recursive walks allow,
    // when the archive's own screening did not already.
    void guardDepth(const std::string& partName, const Bytes& data) const;

    // Every part not looked at, by name.
    std::vector<UnmodelledPart> unmodelled() const;

    const std::optional<MarkupCompatOptions>& compat() const { return compat_; }

private:
    const Package& package_;
    std::uint64_t archiveDepth_;
    std::optional<MarkupCompatOptions> compat_;
    std::set<std::string, std::less<>> looked_;
};

}  // namespace qor::ooxml
