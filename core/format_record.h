// What the conversion entry, the page, the command and the WebAssembly glue
// know of a format: one record, declared by the format's own folder and
// gathered by `formatRecords` (library_modules.cpp). Everything generic
// iterates over the records and never names a format.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fw/json.h"

namespace qor::core {

using fw::Json;

// The two callers of a conversion: the library entry `radoz` and the
// converter page's pipeline.
enum class Caller { Library, Page };

class DocumentModel;

// A request member that belongs to some formats only.
struct RequestMember {
    std::string_view name;  // "pdfInfer"
    // Its place among the entry's checks: given for a format that does not
    // accept it, it fails with "radoz: {spaced name} needs format {formats}".
    // 0: not checked (other formats ignore it).
    int checkOrder = 0;
    bool boolean = false;  // must be true or false: "radoz: bad {spaced name}"
    bool page = false;     // the page sends it too
};

// A page option that adds a request member for this format: when the
// option `flag` is on, the page sends `member` with `value`.
struct PageOption {
    std::string_view flag;    // "notes"
    std::string_view member;  // "includeNotes"
    Json value;
};

struct FormatRecord {
    std::string_view name;                    // "docx", also the source format of the front matter
    int listOrder = 0;  // its place where formats are listed (the page's file dialog, messages)
    std::vector<std::string_view> extensions;  // lower case with the point: ".docx"
    std::string_view readerModule;
    std::string_view converterModule;
    bool archive = false;  // a ZIP package: takes `archiveLimits`
    std::vector<RequestMember> members;
    std::vector<PageOption> pageOptions;
    // Reader and converter options from a checked request, for each caller.
    Json (*readerOptions)(const Json& request, Caller caller) = nullptr;
    Json (*converterOptions)(const Json& request, Caller caller) = nullptr;
    // Why the page's options differ from the library's, when they do.
    std::string_view pageDifference;
    // What `radoz --info` tells of a file read by this format's reader,
    // beyond its format and title: members the model gives cheaply. None:
    // the format and the title only.
    Json (*summary)(const DocumentModel& model) = nullptr;
};

// Every format, each folder's records in turn.
std::span<const FormatRecord> formatRecords();

// The record of a format name; none when unknown.
const FormatRecord* findFormat(std::string_view name);
// The record whose extension ends the lower-cased file name; none when none does.
const FormatRecord* formatForName(std::string_view fileName);
bool acceptsMember(const FormatRecord& format, std::string_view member);

// The checks of request members bound to formats, in the entry's order.
struct MemberCheck {
    std::string_view member;
    bool boolean = false;
    bool page = false;
    std::string needsMessage;  // "radoz: sheets needs format xlsx or ods"
    std::string badMessage;    // "radoz: bad pdf empty password"
};
const std::vector<MemberCheck>& memberChecks();

// A member the caller gave (present and not null).
const Json* given(const Json& request, std::string_view name);
// The request's archive limits as a reader options record (empty when absent).
Json archiveLimitsOf(const Json& request);
// An options record of the request's members that are given: each pair
// names the member and the option it becomes.
struct OptionFrom {
    std::string_view member;
    std::string_view option;
};
Json optionsFrom(const Json& request, std::initializer_list<OptionFrom> copies, Json options = Json::object());

// Options that formats of one kind share, for their records: a ZIP package's
// reader gets the archive limits from the library and none from the page; a
// spreadsheet's converter `sheets` (and `cellBudget` from the library); a
// presentation's converter `includeNotes`, always given.
Json archiveReaderOptions(const Json& request, Caller caller);
Json spreadsheetConverterOptions(const Json& request, Caller caller);
Json presentationConverterOptions(const Json& request, Caller caller);

// What the page needs to know: each format's name, extensions and page
// options, the page's members and checks in order.
Json pageFormatsJson();

}  // namespace qor::core
