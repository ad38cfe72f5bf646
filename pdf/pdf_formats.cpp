// What the entry, the page and the command know of PDF. The record names the
// reader and converter modules the entry resolves; a conversion fails with
// "Module not found: NAME" until they are registered (add this package's
// module list to libraryModules when they are). The reader's and converter's
// options belong here, in this record (the legacy RC4 facility included).
#include "pdf/pdf_formats.h"

#include <algorithm>

#include "pdf/pdf_modules.h"

namespace qor::pdf {

namespace {

using core::Caller;
using core::Json;

Json pdfReaderOptions(const Json& request, Caller caller) {
    if (caller == Caller::Page) return Json::object();
    // The library opens files of security handler versions 1 and 2 (RC4);
    // the page does not (see pageDifference).
    Json options = Json::Object{{"legacyRc4", true}};
    if (const Json* password = core::given(request, "pdfPassword")) options.set("password", *password);
    if (request["pdfEmptyPassword"] == Json(false)) options.set("emptyPassword", false);
    return core::optionsFrom(request, {{"pdfRecoverXref", "recoverXref"}}, std::move(options));
}

Json pdfConverterOptions(const Json& request, Caller caller) {
    if (caller == Caller::Page) return core::optionsFrom(request, {{"pdfInfer", "infer"}, {"pdfInclude", "include"}});
    const Json* infer = core::given(request, "pdfInfer");
    Json options = Json::Object{{"infer", infer ? *infer : Json(Json::Array{"headings", "tables"})}};
    return core::optionsFrom(request,
                             {{"formOpBudget", "formOpBudget"},
                              {"pdfDeclare", "declare"},
                              {"pdfInclude", "include"},
                              {"pdfLineHyphens", "lineHyphens"}},
                             std::move(options));
}

Json optionalText(const std::optional<std::string>& text) { return text ? Json(*text) : Json(); }

Json encryptionSummary(const std::optional<EncryptionSummary>& encryption) {
    if (!encryption) return Json();
    return Json::Object{{"method", encryption->method},
                        {"revision", encryption->revision},
                        {"openedAs", encryption->owner ? "owner" : "user"}};
}

// Read after the title and the info dictionary, whose reading may add losses.
Json lossesOf(const Document& document) {
    Json losses = Json::array();
    for (const Loss& loss : document.losses) {
        Json entry = Json::Object{{"code", loss.code}, {"detail", loss.message}};
        if (!loss.context.isNull()) entry.set("context", loss.context);
        losses.push(std::move(entry));
    }
    return losses;
}

Json pdfSummary(const core::DocumentModel& model) {
    const auto* pdf = dynamic_cast<const PdfModel*>(&model);
    if (!pdf) return Json::object();
    Document& document = *pdf->document;
    std::optional<Info> info = document.info();
    bool repaired = std::any_of(document.xref.sections.begin(), document.xref.sections.end(),
                                [](const XrefSection& section) { return section.kind == "rebuilt"; });
    Json summary = Json::Object{
        {"version", document.version},
        {"pages", document.pages.size()},
        {"tagged", document.catalog.tagged},
        {"encryption", encryptionSummary(document.encryption)},
        {"xrefRepaired", repaired},
        {"producer", optionalText(info ? info->producer : std::nullopt)},
    };
    summary.set("losses", lossesOf(document));
    return summary;
}

}  // namespace

std::vector<core::FormatRecord> pdfFormats() {
    return {
        {.name = "pdf",
         .listOrder = 7,
         .extensions = {".pdf"},
         .readerModule = "pdf",
         .converterModule = "radozPdfToIr",
         .members = {{.name = "formOpBudget", .checkOrder = 3},
                     {.name = "pdfInfer", .checkOrder = 4, .page = true},
                     {.name = "pdfDeclare", .checkOrder = 5},
                     {.name = "pdfInclude", .checkOrder = 6, .page = true},
                     {.name = "pdfPassword", .checkOrder = 7},
                     {.name = "pdfEmptyPassword", .checkOrder = 8, .boolean = true},
                     {.name = "pdfRecoverXref", .checkOrder = 9, .boolean = true},
                     {.name = "pdfLineHyphens", .checkOrder = 11}},
         .pageOptions = {{"pdfPictures", "pdfInclude", Json::Array{"images"}},
                         {"pdfStructure", "pdfInfer", Json::Array{"headings", "tables", "running"}}},
         .readerOptions = pdfReaderOptions,
         .converterOptions = pdfConverterOptions,
         .pageDifference = "the page passes the reader no options: no password and no legacy RC4 decryption, so a "
                           "PDF encrypted with security handler version 1 or 2 fails there with the reader's "
                           "encryption error; its converter gets `infer` and `include` only when the page sends them",
         .summary = pdfSummary},
    };
}

}  // namespace qor::pdf
