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

Json archiveReaderOptions(const Json& request, Caller caller) {
    return caller == Caller::Library ? core::archiveLimitsOf(request) : Json::object();
}

Json odtReaderOptions(const Json& request, Caller caller) {
    Json options = archiveReaderOptions(request, caller);
    for (const char* flag : {"framesInRuns", "elementsInRuns", "semanticStyles"}) options.set(flag, true);
    if (caller == Caller::Library) options.set("notes", true);
    return options;
}

// The page has no include option.
Json odtConverterOptions(const Json& request, Caller caller) {
    return caller == Caller::Library ? core::optionsFrom(request, {{"odtInclude", "include"}}) : Json::object();
}

Json odsConverterOptions(const Json& request, Caller caller) {
    if (caller == Caller::Page) return core::optionsFrom(request, {{"sheets", "sheets"}});
    return core::optionsFrom(request, {{"sheets", "sheets"}, {"sheetCellBudget", "cellBudget"}});
}

Json odpConverterOptions(const Json& request, Caller) {
    return Json::Object{{"includeNotes", request["includeNotes"] == Json(true)}};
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
         .converterOptions = odtConverterOptions,
         .pageDifference = "the page reads no notes (no `notes` reader flag): footnotes and endnotes of an ODT "
                           "are left out there, as the page's tier notice says"},
        {.name = "ods",
         .listOrder = 4,
         .extensions = {".ods"},
         .readerModule = "ods",
         .converterModule = "radozOdsToIr",
         .archive = true,
         .members = {{.name = "sheets", .checkOrder = 10, .page = true}, {.name = "sheetCellBudget", .checkOrder = 12}},
         .pageOptions = {{"sheetsCsv", "sheets", "csv"}},
         .readerOptions = archiveReaderOptions,
         .converterOptions = odsConverterOptions},
        {.name = "odp",
         .listOrder = 6,
         .extensions = {".odp"},
         .readerModule = "odp",
         .converterModule = "radozOdpToIr",
         .archive = true,
         .members = {{.name = "includeNotes", .page = true}},
         .pageOptions = {{"notes", "includeNotes", true}},
         .readerOptions = archiveReaderOptions,
         .converterOptions = odpConverterOptions},
    };
}

}  // namespace qor::odf
