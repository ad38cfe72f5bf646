// What the entry, the page and the command know of PDF. The record names the
// reader and converter modules the entry resolves; a conversion fails with
// "Module not found: NAME" until they are registered (add this package's
// module list to libraryModules when they are). The reader's and converter's
// options belong here, in this record (the legacy RC4 facility included).
#include "pdf/pdf_formats.h"

namespace qor::pdf {

namespace {

using core::Caller;
using core::Json;

Json pdfReaderOptions(const Json& request, Caller caller) {
    Json options = Json::object();
    if (caller == Caller::Page) return options;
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
                           "encryption error; its converter gets `infer` and `include` only when the page sends them"},
    };
}

}  // namespace qor::pdf
