// The inline parser: turns the raw text of a paragraph, heading or table cell
// into inline nodes, CommonMark's delimiter-stack design with GitHub Flavored
// Markdown strikethrough and extended autolinks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "md/node.h"
#include "md/ref_map.h"

namespace qor::md {

struct InlineOptions {
    bool smart = false;              // straight quotes become curly quotes
    bool smartDashes = false;        // "--" and "---" become dashes, "..." an ellipsis
    bool extendedAutolinks = true;   // bare URLs, www. addresses and e-mail addresses become links
    bool sourcepos = false;          // inline nodes get source positions
};

struct InlineFlags {
    bool math = false;       // "$...$" and "$$...$$" spans
    bool footnotes = false;  // "[^label]" references (resolved once the whole text is parsed)
};

class InlineParser {
public:
    explicit InlineParser(InlineOptions options = {}) : options_(options) {}
    // Replaces the block's children with its inline nodes and clears its raw text.
    void parse(Node& block, const RefMap& refmap, InlineFlags flags = {}) const;
    const InlineOptions& options() const { return options_; }

private:
    InlineOptions options_;
};

// "--" runs become en and em dashes and "..." an ellipsis in the block's text
// nodes; with `protectAutolinks`, text around autolink candidates is kept.
void applySmartDashes(Node& block, bool protectAutolinks);

// ---- extended autolinks (autolink_ext.cpp)

struct ExtAutolink {
    std::size_t start = 0, end = 0;  // byte range in the scanned text
    std::string url;                 // the found text
    bool email = false;
    bool www = false;
};

// The extended autolinks of `text`, sorted and without overlaps.
std::vector<ExtAutolink> scanExtAutolinks(std::string_view text);
// Trailing punctuation that does not belong to a URL or www. candidate removed.
std::string_view trimTrailingPunct(std::string_view candidate);
// Links the candidates in every run of adjacent text nodes below `block`,
// leaving links and images alone.
void processExtendedAutolinks(Node& block);

}  // namespace qor::md
