// Command-line arguments of `radoz`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/io.h"
#include "fw/json.h"

namespace qor::cli {

// A real Markdown file of 50 MB parses to a few million nodes.
inline constexpr std::size_t kDefaultHtmlMaxNodes = 20000000;

struct Arguments {
    std::vector<std::string> files;
    std::optional<std::string> output;       // -o: a folder, or FILE.md for one input
    std::optional<std::string> frontMatter;  // full | compact | none
    std::optional<std::string> convertedAt;
    std::optional<std::string> format;       // overrides the extension
    std::optional<std::string> fromIr;       // --from-ir FILE.json
    std::optional<long long> outputBudget;   // bytes
    std::uint64_t maxInput = kDefaultMaxInput;  // bytes read of one input at most
    // With --html: nodes of one document's tree at most (memory and time).
    std::optional<std::size_t> maxNodes = kDefaultHtmlMaxNodes;
    std::vector<std::string> docxInclude;    // --docx-include: "toc", "layout"
    std::vector<std::string> odtInclude;     // --odt-include: "toc"
    std::optional<std::string> sheets;       // --sheets: "table", "csv", "tsv"
    std::optional<long long> cellBudget;     // --cell-budget
    bool notes = false;                      // --notes: speaker notes of presentations kept
    std::optional<std::vector<std::string>> pdfInfer;  // --pdf-infer: "headings", "tables", "running"; none: empty
    std::vector<std::string> pdfDeclare;     // --pdf-declare: "positional"
    std::optional<std::string> pdfLineHyphens;  // --pdf-line-hyphens: "drop", "keep"
    std::optional<long long> formOpBudget;   // --form-op-budget
    std::optional<std::string> password;     // --password, or the line --password-file holds
    std::optional<std::string> passwordFile; // --password-file, read by readPasswordFile
    bool emptyPassword = true;               // false: --no-empty-password
    std::optional<bool> recoverXref;         // --recover-xref, --no-recover-xref
    bool info = false;                       // --info: a summary of each input instead
    bool truncate = false;
    bool footnotes = false;  // --footnotes: notes as Markdown footnotes
    bool json = false;
    bool ir = false;
    bool zip = false;  // NAME.zip with NAME.md and its pictures in NAME/
    bool html = false;    // the inputs are Markdown, printed as HTML
    bool unsafe = false;  // with html: raw HTML and every link target kept
    bool quiet = false;
    int jobs = 1;
    bool help = false;
    bool version = false;
};

// Fails with std::invalid_argument carrying a usage message.
Arguments parseArguments(int argc, char** argv);

extern const char* const kUsage;

}  // namespace qor::cli
