/*
 * Rebuilds lines and paragraphs from positioned text runs, keeping the order in which the runs
 * arrive. Neighbouring runs of nearly equal y form a line, gaps in x become spaces, and a step
 * between lines that is too large or goes upward ends a paragraph. Lines hold pointers to the
 * caller's runs, which must outlive them.
 */
#include "pdf/pdf_paragraphs.h"

#include <algorithm>
#include <cmath>

#include "core/text.h"
#include "pdf/text_class.h"

namespace qor::pdf {

namespace {

constexpr double kLineTolerance = 0.5;     // of the font size
constexpr double kWordGap = 0.15;          // of the font size
constexpr double kParagraphGap = 1.6;      // of the line's size
constexpr double kFallbackLineSize = 12;   // when no line has a size
constexpr char32_t kSoftHyphen = 0xAD;

double positiveOr(double size, double fallback) { return size > 0 ? size : fallback; }

// A single run with a non-finite or reversed extent, or one starting left of its predecessor,
// turns off gap spacing for the whole line.
bool positionsTrusted(const RunRefs& runs) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const TextRun& run = *runs[i];
        if (!std::isfinite(run.x) || !std::isfinite(run.xEnd) || run.xEnd < run.x) return false;
        if (i > 0 && run.x < runs[i - 1]->x) return false;
    }
    return true;
}

// Joins two lines of one paragraph.
void appendLine(std::string& text, std::string_view line, std::optional<LineHyphens> hyphens) {
    if (text.empty()) {
        text = line;
        return;
    }
    const char32_t last = lastCodePoint(text), beforeLast = secondLastCodePoint(text), next = firstCodePoint(line);
    // A soft hyphen between letters goes whatever the option says, even before a capital.
    if (last == kSoftHyphen && isLetter(beforeLast) && isLetter(next)) {
        text.resize(text.size() - 2);  // U+00AD takes two bytes
        text += line;
        return;
    }
    if (hyphens && (last == U'-' || last == 0x2010) && isLetter(beforeLast) && isLowerLetter(next)) {
        // In UTF-8 `-` takes one byte and U+2010 three. "exam-" and "ple" give "example" with Drop
        // and "exam-ple" with Keep.
        if (*hyphens == LineHyphens::Drop) text.resize(text.size() - (last == U'-' ? 1 : 3));
        text += line;
        return;
    }
    text += ' ';
    text += line;
}

}  // namespace

std::vector<TextLine> groupLines(std::span<const TextRun* const> runs) {
    std::vector<TextLine> lines;
    for (const TextRun* run : runs) {
        if (!lines.empty()) {
            TextLine& line = lines.back();
            // At size 10 the tolerance is 5: with the line at y 700, a run at 704 joins and one at
            // 706 starts a new line. The line keeps its first run's y, so small shifts cannot add
            // up.
            const double tolerance = std::max(kLineTolerance * positiveOr(run->fontSize, line.size), kLineTolerance);
            if (std::abs(run->y - line.y) <= tolerance) {
                line.size = std::max(line.size, run->fontSize);
                line.runs.push_back(run);
                continue;
            }
        }
        lines.push_back({run->y, run->fontSize, {run}});
    }
    return lines;
}

std::string lineText(const TextLine& line) {
    RunRefs kept;
    for (const TextRun* run : line.runs) {
        if (!kept.empty()) {
            const TextRun& previous = *kept.back();
            // Text drawn twice almost in place counts once. The comparison is with the last kept
            // run: of equal texts at x 100, 100.4 and 100.8, only the second is dropped.
            if (run->text == previous.text && std::abs(run->x - previous.x) <= 0.5 && std::abs(run->y - previous.y) <= 0.5)
                continue;
        }
        kept.push_back(run);
    }
    const bool spaced = positionsTrusted(kept);
    std::string text;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const TextRun& run = *kept[i];
        if (spaced && i > 0 && !text.empty() && !run.text.empty()) {
            const TextRun& previous = *kept[i - 1];
            // At size 10 a gap above 1.5 adds a space. The absolute value makes an overlap of that
            // width count too.
            const double gap = std::abs(run.x - previous.xEnd);
            if (gap > kWordGap * positiveOr(previous.fontSize, run.fontSize) && !isWhite(lastCodePoint(text)) &&
                !isWhite(firstCodePoint(run.text)))
                text += ' ';
        }
        text += run.text;
    }
    return text;
}

std::vector<std::string> paragraphsOf(std::span<const TextRun* const> runs, std::optional<LineHyphens> hyphens) {
    std::vector<std::string> paragraphs;
    std::string current;
    const TextLine* previous = nullptr;
    auto close = [&] {
        std::string_view trimmed = core::trimWhite(current);
        if (!trimmed.empty()) paragraphs.emplace_back(trimmed);
        current.clear();
    };
    const std::vector<TextLine> lines = groupLines(runs);
    for (const TextLine& line : lines) {
        const std::string text(core::trimWhite(lineText(line)));
        if (previous) {
            const double below = previous->y - line.y;
            const double limit = kParagraphGap * positiveOr(previous->size, positiveOr(line.size, kFallbackLineSize));
            // y grows upward, so `below` is positive for a lower line. At size 10 the limit is 16:
            // a step of 14 continues the paragraph, while 20 or a jump back up closes it. The
            // negated test also closes on NaN.
            if (!(below >= 0 && below <= limit)) close();
        }
        // A blank line adds no text but still becomes `previous`, so the next step is measured
        // from it.
        previous = &line;
        if (!text.empty()) appendLine(current, text, hyphens);
    }
    close();
    return paragraphs;
}

std::string joinedText(std::span<const TextRun* const> runs, std::optional<LineHyphens> hyphens) {
    std::string text;
    // Hyphen joining happens only within a paragraph; one ending in a hyphen keeps it and gets a
    // space after it.
    for (const std::string& paragraph : paragraphsOf(runs, hyphens)) {
        if (!text.empty()) text += ' ';
        text += paragraph;
    }
    return text;
}

}  // namespace qor::pdf
