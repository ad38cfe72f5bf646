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
#include "ooxml/opc_package.h"

namespace qor::ooxml::docx {

// Deepest element nesting the reader and the converter walk (both recurse per
// level); parts deeper than this fail with "opc/xml-too-deep" even when the
// archive limit `maxDepth` is switched off or set higher.
inline constexpr std::uint64_t kMaxWalkDepth = 1000;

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
// The same on a package already opened.
std::unique_ptr<DocxModel> readDocxPackage(std::shared_ptr<const Package> package, const ReadOptions& options = {});

// The type of a picture by its first bytes (PNG, JPEG, GIF, BMP, WebP, TIFF),
// else "application/octet-stream".
std::string sniffImageType(std::span<const std::uint8_t> bytes);

}  // namespace qor::ooxml::docx
