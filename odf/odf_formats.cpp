// What the entry, the page and the command know of the OpenDocument formats.
// Each record names the reader and converter modules the entry resolves; a
// conversion fails with "Module not found: NAME" until they are registered
// (add this package's module list to libraryModules when they are). Options
// of a new reader or converter belong here, in the format's own record.
#include "odf/odf_formats.h"

namespace qor::odf {

namespace {

using core::Caller;
using core::Json;

Json odtReaderOptions(const Json& request, Caller caller) {
    Json options = core::archiveReaderOptions(request, caller);
    // The page reads notes too: unread, a note's citation and body would run
    // into the sentence as flattened text, where its converter drops the note
    // whole and records it.
    for (const char* flag : {"framesInRuns", "elementsInRuns", "semanticStyles", "notes"}) options.set(flag, true);
    return options;
}

// The page has no include option.
Json odtConverterOptions(const Json& request, Caller caller) {
    return caller == Caller::Library ? core::optionsFrom(request, {{"odtInclude", "include"}}) : Json::object();
}


}  // namespace

std::vector<core::FormatRecord> odfFormats() {
    return {
        {.name = "odt",
         .listOrder = 2,
         .extensions = {".odt"},
         .readerModule = "odt",
         .converterModule = "radozOdtToIr",
         .archive = true,
         .members = {{.name = "odtInclude", .checkOrder = 13}},
         .readerOptions = odtReaderOptions,
         .converterOptions = odtConverterOptions},
        {.name = "ods",
         .listOrder = 4,
         .extensions = {".ods"},
         .readerModule = "ods",
         .converterModule = "radozOdsToIr",
         .archive = true,
         .members = {{.name = "sheets", .checkOrder = 10, .page = true}, {.name = "sheetCellBudget", .checkOrder = 12}},
         .pageOptions = {{"sheetsCsv", "sheets", "csv"}},
         .readerOptions = core::archiveReaderOptions,
         .converterOptions = core::spreadsheetConverterOptions},
        {.name = "odp",
         .listOrder = 6,
         .extensions = {".odp"},
         .readerModule = "odp",
         .converterModule = "radozOdpToIr",
         .archive = true,
         .members = {{.name = "includeNotes", .page = true}},
         .pageOptions = {{"notes", "includeNotes", true}},
         .readerOptions = core::archiveReaderOptions,
         .converterOptions = core::presentationConverterOptions},
    };
}

}  // namespace qor::odf
