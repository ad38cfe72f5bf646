// What the entry, the page and the command know of the Office Open XML
// formats.
#include "ooxml/ooxml_formats.h"

namespace qor::ooxml {

namespace {

using core::Caller;
using core::Json;

// The page includes the layout, and with it the notes, when it keeps
// footnotes.
Json docxConverterOptions(const Json& request, Caller) {
    // The request's `docxInclude` reaches docxToIr as its `include` option. The caller makes no
    // difference here.
    return core::optionsFrom(request, {{"docxInclude", "include"}});
}

Json pptxReaderOptions(const Json& request, Caller caller) {
    // The page gets neither the request's archive limits nor typed groups; other callers get both.
    // The pageDifference text of the PPTX record below describes this, so the two must change
    // together.
    if (caller == Caller::Page) return Json::object();
    Json options = core::archiveLimitsOf(request);
    options.set("typedGroups", true);
    return options;
}

}  // namespace

std::vector<core::FormatRecord> ooxmlFormats() {
    // The readerModule and converterModule texts are the names under which ooxmlModules() defines
    // the modules, so a rename has to be made in both places. A page option ties a page setting to
    // a request member and the value it stands for: "footnotes" stands for `docxInclude` with
    // ["layout"], which docxConverterOptions then passes on as `include`.
    return {
        {.name = "docx",
         .listOrder = 1,
         .extensions = {".docx"},
         .readerModule = "docx",
         .converterModule = "radozDocxToIr",
         .archive = true,
         .members = {{.name = "docxInclude", .checkOrder = 14, .page = true}},
         .pageOptions = {{"footnotes", "docxInclude", Json::Array{"layout"}}},
         .readerOptions = core::archiveReaderOptions,
         .converterOptions = docxConverterOptions},
        {.name = "xlsx",
         .listOrder = 3,
         .extensions = {".xlsx"},
         .readerModule = "xlsx",
         .converterModule = "radozXlsxToIr",
         .archive = true,
         .members = {{.name = "sheets", .checkOrder = 10, .page = true}, {.name = "sheetCellBudget", .checkOrder = 12}},
         .pageOptions = {{"sheetsCsv", "sheets", "csv"}},
         .readerOptions = core::archiveReaderOptions,
         .converterOptions = core::spreadsheetConverterOptions},
        {.name = "pptx",
         .listOrder = 5,
         .extensions = {".pptx"},
         .readerModule = "pptx",
         .converterModule = "radozPptxToIr",
         .archive = true,
         .members = {{.name = "includeNotes", .page = true}},
         .pageOptions = {{"notes", "includeNotes", true}},
         .readerOptions = pptxReaderOptions,
         .converterOptions = core::presentationConverterOptions,
         .pageDifference = "the page sends no reader options: there a group of shapes stays among the slide's "
                           "unread elements, while the library reads it as a group (typedGroups)"},
    };
}

}  // namespace qor::ooxml
