/*
 * Works on the spacing of shown text: tests for white space at either end of a string, finds the
 * kerns in a TJ array that split it into cells, and joins text runs into lines. The kern search
 * makes one pass and confirms a gap only when more text follows it.
 */
#include "pdf/text_runs.h"

#include "core/text.h"
#include "pdf/page_text.h"
#include "pdf/pdf_paragraphs.h"

namespace qor::pdf {

namespace {

constexpr double kCellKern = 1;         // em; a wider TJ gap may separate table cells

bool isSpace(char ch) noexcept { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v'; }

}  // namespace

bool startsWithSpace(std::string_view text) noexcept { return !text.empty() && isSpace(text.front()); }
bool endsWithSpace(std::string_view text) noexcept { return !text.empty() && isSpace(text.back()); }

std::vector<bool> cellKernSplits(const Array& items) {
    std::vector<bool> splits(items.size(), false);
    std::size_t count = 0;
    bool stringBefore = false;
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t candidate = kNone;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Object& item = items[i];
        if (item.isString() && !item.asString().bytes.empty()) {
            // The pending gap now has text on both sides, so it becomes a split. A wide kern at
            // the end of the array is never confirmed.
            if (candidate != kNone) {
                splits[candidate] = true;
                ++count;
            }
            stringBefore = true;
            candidate = kNone;
        } else if (item.isNumber() && stringBefore && -item.asNumber() / 1000 > kCellKern) {
            // TJ numbers are thousandths of an em and negative ones widen the gap: -1500 gives
            // 1.5, above the limit. A later wide kern replaces an earlier one.
            candidate = i;
        }
    }
    // One wide gap is not taken as a row of cells; the empty result tells callers there are no
    // splits.
    if (count < 2) splits.clear();
    return splits;
}

std::string linesOfRuns(const std::vector<TextRun>& runs) {
    // Holds pointers into runs, so runs must stay unchanged while the lines are built.
    RunRefs shown;
    for (const TextRun& run : runs)
        if (!run.text.empty()) shown.push_back(&run);
    std::string out;
    for (const TextLine& line : groupLines(shown)) {
        const std::string text(core::trimWhite(lineText(line)));
        if (text.empty()) continue;
        if (!out.empty()) out.push_back('\n');
        out += text;
    }
    return out;
}

}  // namespace qor::pdf
