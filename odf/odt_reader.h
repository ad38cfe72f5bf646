// The OpenDocument text reader: a package opened as a text document, its
// styles resolved and its body read into blocks.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "core/formats.h"
#include "fw/json.h"
#include "odf/odf_package.h"
#include "odf/odf_text.h"

namespace qor::odf {

struct OdtReadOptions {
    bool framesInRuns = false;         // draw:frame in paragraphs becomes a frame run
    bool elementsInRuns = false;       // other inline elements become raw element runs
    bool semanticStyles = false;       // the resolver's semantic test and the list stack
    bool notes = false;                // text:note becomes a note run with its body
    bool textBoxes = false;            // text boxes' content read as blocks (needs framesInRuns)
    bool headerFooterContent = false;  // master pages' headers and footers read as blocks
    PackageLimits limits;

    // From a record: the flags above and the archive limits. `framesInRuns`
    // and `elementsInRuns` are taken for their truth; the others must be true
    // or false ("odf/contract-error/odt"). `listStyles` and `sectionStyles`
    // are accepted (true or false) but build nothing the conversion reads.
    static OdtReadOptions fromJson(const fw::Json& options);
};

struct TextDocument;
// Takes each top-level block of a body as it is read.
using BlockTaker = std::function<void(Block&&)>;

struct TextDocument : core::DocumentModel {
    // Package and side parts. content.xml is read streaming, one body element
    // at a time, and let go once read: neither its tree nor its bytes stay.
    OpenedDocument opened;
    fw::xml::Document kept;           // copies of the elements the records point to
    fw::xml::Document contentStyles;  // what precedes content.xml's body: font faces, automatic styles
    std::vector<const Node*> automaticStyles;  // every child of its office:automatic-styles
    Blocks body;
    // Set when the reader left the body to be read while converting
    // (readBody): `body` is then empty, and `autoStyles`, `fontFaces` and
    // `headersAndFooters` are set once the body is read.
    std::function<void(TextDocument&, const BlockTaker&)> pendingBody;
    // content.xml's automatic styles the resolver did not capture, and its
    // font faces still named by one of them (in contentStyles).
    std::vector<const Node*> autoStyles;
    std::vector<const Node*> fontFaces;
    std::vector<Blocks> headersAndFooters;  // with headerFooterContent

    const Package& package() const { return opened.package; }
};

std::unique_ptr<TextDocument> readOdt(std::span<const std::uint8_t> bytes, const OdtReadOptions& options = {});
// The same, but the body is left to be read by readBody, block by block, so
// that a conversion can take each block as it comes: the document never
// holds the whole body. Errors of content.xml's body come from readBody then.
std::unique_ptr<TextDocument> readOdtDeferred(std::span<const std::uint8_t> bytes, const OdtReadOptions& options = {});
// Hands the document's body to `take` one top-level block at a time: read
// from content.xml when the reader left it there, else taken out of `body`.
// Afterwards the body is empty and the document's other records complete.
void readBody(TextDocument& document, const BlockTaker& take);

}  // namespace qor::odf
