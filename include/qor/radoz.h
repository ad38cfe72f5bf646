// QOR Office to Markdown: the C++ library entry.
//
//   qor::Request request;
//   request.name = "report.docx";
//   request.bytes = ...;                     // the whole file
//   qor::Result result = qor::toMd(request);
//   std::cout << result.markdown;
//
// Conversion failures are thrown as std::runtime_error (its message begins
// with "radoz: " for request errors, or names the reader that failed).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qor {

struct Request {
    std::string name;                  // file name; its extension selects the format
    std::vector<std::uint8_t> bytes;   // the whole file
    std::string convertedAt;           // time stamp for the front matter; empty means now
    std::optional<std::string> format; // "docx", "odt", "xlsx", "ods", "pptx", "odp" or "pdf"
    std::string frontMatter = "full";  // "full", "compact" or "none"
    bool footnotes = false;            // notes as Markdown footnotes instead of left out
    std::optional<std::int64_t> maxOutputBytes;  // Markdown size budget (default 256 MiB)
    bool truncateOutput = false;       // cut the document at the budget instead of failing
    bool includeNotes = false;         // speaker notes of presentations
};

struct Anchor {
    int level = 1;
    std::string anchor;
};

struct Loss {
    std::string code;    // e.g. "image/dropped"
    std::string detail;
};

struct Asset {
    std::string kind;                   // "image"
    std::string name;                   // the Markdown's link destination
    std::optional<std::vector<std::uint8_t>> bytes;
};

struct Result {
    std::string markdown;
    std::vector<Anchor> anchors;
    bool lossy = false;
    std::vector<Loss> losses;
    std::vector<Asset> assets;
    double ms = 0;
    std::string format;
};

// Holds the library's modules; reuse one for many conversions on a thread.
class Converter {
public:
    Converter();
    ~Converter();
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    Result toMd(const Request& request);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One conversion with a converter of its own.
Result toMd(const Request& request);

// The library's version, e.g. "2.0.0".
const char* version();

}  // namespace qor
