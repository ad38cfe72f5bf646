// The DOCX reader: a WordprocessingML package opened into the document model
// (docx_model.h), with the parts that the main document relates to.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "fw/json.h"
#include "ooxml/docx_model.h"
#include "ooxml/limits.h"
#include "ooxml/opc_package.h"

namespace qor::ooxml::docx {

struct ReadOptions {
    ArchiveLimits limits;
    std::string alternateContent = "fallback";  // "fallback", "keep" or "choice"
    std::string extensions = "drop";            // "drop" or "keep"

    // From an options record (the four limits, `alternateContent`,
    // `extensions`); fails with ContractError "docx/invalid-alternate-content"
    // or "docx/invalid-extensions".
    static ReadOptions fromJson(const fw::Json& options);
};

// Reads a DOCX file. The model's package, opened here, holds every part but
// the main document part, whose content the model's records carry. Fails with the package's errors and ParseError
// "docx/missing-officeDocument-rel", "docx/missing-document-part",
// "docx/invalid-xml", "docx/missing-body", "docx/invalid-part-xml" and the
// bad-root errors of the related parts.
std::unique_ptr<DocxModel> readDocx(std::span<const std::uint8_t> bytes, const ReadOptions& options = {});
// The same, but the body is left to be read by readBody, block by block, so
// that a conversion can take each block as it comes: the model never holds
// the whole body. Errors of the main part come from readBody then.
std::unique_ptr<DocxModel> readDocxDeferred(std::span<const std::uint8_t> bytes, const ReadOptions& options = {});
// Hands the model's body to `take` one top-level block at a time: read
// from the main part when the reader left it there, else taken out of
// `body`. Afterwards the body is empty and the model's other records are
// complete.
void readBody(DocxModel& model, const BlockTaker& take);
// The same on a package already opened.
std::unique_ptr<DocxModel> readDocxPackage(std::shared_ptr<const Package> package, const ReadOptions& options = {});

}  // namespace qor::ooxml::docx
