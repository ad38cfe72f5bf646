// Text runs made into lines and paragraphs by their positions: runs on one
// baseline form a line (a run drawn twice for fake bold counts once, words
// apart get a space), lines close below each other form a paragraph, and
// hyphenated line ends join as asked.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pdf/page_items.h"
#include "pdf/pdf_convert_options.h"

namespace qor::pdf {

using RunRefs = std::vector<const TextRun*>;

struct TextLine {
    double y = 0;     // the first run's
    double size = 0;  // the largest run's
    RunRefs runs;     // in content order
};

// Runs in their order, grouped into lines: a run joins the current line when
// its y is within half its size (or the line's, at least 0.5) of the line's.
std::vector<TextLine> groupLines(std::span<const TextRun* const> runs);

// The text of one line: repeated runs dropped, a space between runs farther
// apart than a word gap when the positions can be trusted.
std::string lineText(const TextLine& line);

// The paragraphs of the runs, trimmed and never empty.
std::vector<std::string> paragraphsOf(std::span<const TextRun* const> runs, std::optional<LineHyphens> hyphens);

// The paragraphs of the runs joined with spaces.
std::string joinedText(std::span<const TextRun* const> runs, std::optional<LineHyphens> hyphens);

}  // namespace qor::pdf
