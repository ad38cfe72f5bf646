#include "pdf/text_runs.h"

#include <cmath>

#include "pdf/page_text.h"

namespace qor::pdf {

namespace {

constexpr double kCellKern = 1;         // em; a wider TJ gap may separate table cells
constexpr double kLineTolerance = 0.5;  // of the font size; runs this close in y share a line
constexpr double kDuplicateDistance = 0.5;  // a repeat this close is a fake bold stroke
constexpr double kGapSpace = 0.15;      // of the font size; a wider gap between runs is a space

bool isSpace(char ch) noexcept { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v'; }

struct Line {
    double y = 0, size = 0;
    std::vector<const TextRun*> runs;
};

std::vector<Line> groupLines(const std::vector<TextRun>& runs) {
    std::vector<Line> lines;
    for (const TextRun& run : runs) {
        if (run.text.empty()) continue;
        if (!lines.empty()) {
            Line& line = lines.back();
            double size = run.fontSize != 0 ? run.fontSize : line.size;
            if (std::abs(run.y - line.y) <= std::max(kLineTolerance * size, kLineTolerance)) {
                line.size = std::max(line.size, run.fontSize);
                line.runs.push_back(&run);
                continue;
            }
        }
        lines.push_back({run.y, run.fontSize, {&run}});
    }
    return lines;
}

std::string lineText(const Line& line) {
    std::vector<const TextRun*> kept;
    for (const TextRun* run : line.runs) {
        const TextRun* previous = kept.empty() ? nullptr : kept.back();
        if (previous && previous->text == run->text && std::abs(previous->x - run->x) <= kDuplicateDistance &&
            std::abs(previous->y - run->y) <= kDuplicateDistance) {
            continue;
        }
        kept.push_back(run);
    }
    bool ordered = true;
    for (std::size_t i = 0; i < kept.size() && ordered; ++i) {
        const TextRun& run = *kept[i];
        ordered = std::isfinite(run.x) && std::isfinite(run.xEnd) && run.xEnd >= run.x && (i == 0 || run.x >= kept[i - 1]->x);
    }
    std::string text;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const TextRun& run = *kept[i];
        if (ordered && i > 0) {
            const TextRun& previous = *kept[i - 1];
            double size = previous.fontSize != 0 ? previous.fontSize : run.fontSize;
            if (std::abs(run.x - previous.xEnd) > kGapSpace * size && !endsWithSpace(text) && !startsWithSpace(run.text)) {
                text.push_back(' ');
            }
        }
        text += run.text;
    }
    std::size_t first = 0, last = text.size();
    while (first < last && isSpace(text[first])) ++first;
    while (last > first && isSpace(text[last - 1])) --last;
    return text.substr(first, last - first);
}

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
            if (candidate != kNone) {
                splits[candidate] = true;
                ++count;
            }
            stringBefore = true;
            candidate = kNone;
        } else if (item.isNumber() && stringBefore && -item.asNumber() / 1000 > kCellKern) {
            candidate = i;
        }
    }
    if (count < 2) splits.clear();
    return splits;
}

std::string linesOfRuns(const std::vector<TextRun>& runs) {
    std::string out;
    for (const Line& line : groupLines(runs)) {
        std::string text = lineText(line);
        if (text.empty()) continue;
        if (!out.empty()) out.push_back('\n');
        out += text;
    }
    return out;
}

}  // namespace qor::pdf
