// The content stream parser: turns a page's or a form's content into
// operations, one at a time, so that a long stream is never held parsed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/lexer.h"
#include "pdf/object.h"

namespace qor::pdf {

// Operands gathered for one operator. Real operators take at most a few
// dozen; a stream of bare operands would otherwise grow without bound.
inline constexpr std::size_t kMaxOperands = 4096;

// The operator text of operands left at the end of a stream.
inline constexpr std::string_view kTrailingOp = "__trailing__";

struct Operation {
    std::string_view op;                 // a view into the content bytes
    std::vector<Object> args;            // the operands before it
    std::span<const std::uint8_t> data;  // inline image bytes (BI), a view into the content bytes
    bool compat = false;                 // unknown, inside a BX/EX section
    bool unknown = false;                // unknown, kept in tolerant mode
};

struct ContentIssue {
    std::string code;
    std::string message;
    std::size_t offset = 0;
    bool lost = false;  // parsing stopped here; the rest of the stream is gone
};

struct ContentParseOptions {
    bool tolerant = false;                       // record problems instead of failing
    std::vector<ContentIssue>* issues = nullptr;  // receives the records
};

// Reads operations one after another. Fails with "pdf/content/..." or the
// tokenizer's and object parser's ParseErrors (tolerant: records the first
// failure as a lost issue and ends).
class ContentParser {
public:
    explicit ContentParser(std::span<const std::uint8_t> bytes, const ContentParseOptions& options = {});

    // The next operation, valid until the next call (the caller may move
    // its operands away); nullptr at the end.
    Operation* next();

private:
    bool readOperation();
    void readInlineImage(std::size_t offset);
    void issue(std::string code, std::string message, std::size_t offset, bool lost);

    std::span<const std::uint8_t> bytes_;
    ContentParseOptions options_;
    Lexer lexer_;
    Operation current_;
    std::size_t compatDepth_ = 0;
    bool done_ = false;
};

// The whole stream's operations (their views point into `bytes`).
std::vector<Operation> parseContentStream(std::span<const std::uint8_t> bytes, const ContentParseOptions& options = {});

// Whether the whole stream parses; the failure's message when it does not.
std::optional<std::string> contentParseFailure(std::span<const std::uint8_t> bytes);

}  // namespace qor::pdf
