/*
 * Drops headers and footers by looking for lines that return at the same height. bandLines picks
 * the runs near the top and bottom of a page and gathers them into lines, patternOf masks their
 * numbers, and removeRunningLines groups the lines of all pages by pattern and then by height.
 * Lines are recorded as item indexes, so the items stay untouched until every group has been
 * judged.
 */
#include "pdf/layout_running.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "pdf/text_class.h"

namespace qor::pdf {

namespace {

constexpr double kBandShare = 0.12;       // of the page height, at the top and the bottom
constexpr double kDefaultPageHeight = 792;
constexpr double kLineTolerance = 1;      // between runs of one line
constexpr double kClusterSpread = 2;      // between lines of one cluster
constexpr std::size_t kMinPages = 3;

struct BandLine {
    double y = 0;
    std::size_t page = 0;
    std::vector<std::size_t> items;  // indexes into the page's items
    std::string pattern;
};

// The runs' texts joined with spaces, each run of digits as "#", white space collapsed.
std::string patternOf(const std::vector<PageItem>& items, const std::vector<std::size_t>& indexes) {
    std::string joined;
    for (std::size_t index : indexes) {
        if (!joined.empty()) joined += ' ';
        joined += items[index].text.text;
    }
    std::string masked;
    for (std::size_t i = 0; i < joined.size(); ++i) {
        if (isDigit(static_cast<unsigned char>(joined[i]))) {
            // Looks back at the unmasked text, so a run of digits gives one mark: "Page 12 of 30"
            // becomes "Page # of #".
            if (i == 0 || !isDigit(static_cast<unsigned char>(joined[i - 1]))) masked += '#';
            continue;
        }
        masked += joined[i];
    }
    return collapseWhite(masked);
}

std::vector<BandLine> bandLines(const PageExtraction& page, std::size_t pageIndex, const MediaBox& box) {
    // The corners of a box may come in either order. Without a box the bands are y from 696.96 up
    // and from 95.04 down.
    const double bottom = box ? std::min((*box)[1], (*box)[3]) : 0;
    const double top = box ? std::max((*box)[1], (*box)[3]) : kDefaultPageHeight;
    const double band = kBandShare * (top - bottom);
    std::vector<BandLine> lines;
    for (std::size_t i = 0; i < page.items.size(); ++i) {
        const PageItem& item = page.items[i];
        if (item.kind != PageItem::Kind::Text || !std::isfinite(item.text.y)) continue;
        const double y = item.text.y;
        if (!(y >= top - band || y <= bottom + band)) continue;
        // Compares with the y of the line's first run, which doesn't drift: after 700 a run at 701
        // joins, one at 701.5 opens a new line.
        auto line = std::find_if(lines.begin(), lines.end(),
                                 [&](const BandLine& l) { return std::abs(l.y - y) <= kLineTolerance; });
        if (line == lines.end()) line = lines.insert(lines.end(), BandLine{y, pageIndex, {}, {}});
        line->items.push_back(i);
    }
    for (BandLine& line : lines) line.pattern = patternOf(page.items, line.items);
    return lines;
}

}  // namespace

std::vector<core::Loss> removeRunningLines(std::vector<PageExtraction>& pages, const std::vector<MediaBox>& boxes) {
    std::vector<core::Loss> losses;
    if (pages.size() < kMinPages) return losses;
    std::map<std::string, std::vector<BandLine>> byPattern;
    std::vector<std::string> patternOrder;
    for (std::size_t p = 0; p < pages.size(); ++p)
        for (BandLine& line : bandLines(pages[p], p, p < boxes.size() ? boxes[p] : MediaBox())) {
            if (line.pattern.empty()) continue;
            auto& group = byPattern[line.pattern];
            // The map sorts by text, so the order of first sight is kept apart for the losses. It
            // has to be noted before the line, pattern included, is moved away.
            if (group.empty()) patternOrder.push_back(line.pattern);
            group.push_back(std::move(line));
        }
    // Half the pages rounded up, but at least 3: 7 pages need 4, and 4 pages need 3.
    const std::size_t needed = std::max(kMinPages, (pages.size() + 1) / 2);
    std::vector<std::set<std::size_t>> removed(pages.size());
    for (const std::string& pattern : patternOrder) {
        std::vector<BandLine>& group = byPattern[pattern];
        std::stable_sort(group.begin(), group.end(), [](const BandLine& a, const BandLine& b) { return a.y < b.y; });
        // Clusters are measured from their lowest line: 30 and 31.5 go together, 32.5 starts the
        // next. One pattern at both head and foot is thus judged, and reported, separately for
        // each.
        for (std::size_t start = 0; start < group.size();) {
            std::size_t end = start + 1;
            while (end < group.size() && group[end].y - group[start].y <= kClusterSpread) ++end;
            // A set, as a pattern found twice on one page must count as one page.
            std::set<std::size_t> onPages;
            for (std::size_t i = start; i < end; ++i) onPages.insert(group[i].page);
            if (onPages.size() >= needed) {
                for (std::size_t i = start; i < end; ++i)
                    removed[group[i].page].insert(group[i].items.begin(), group[i].items.end());
                losses.push_back({"text/running-dropped", pattern});
            }
            start = end;
        }
    }
    for (std::size_t p = 0; p < pages.size(); ++p) {
        if (removed[p].empty()) continue;
        std::vector<PageItem> kept;
        kept.reserve(pages[p].items.size());
        for (std::size_t i = 0; i < pages[p].items.size(); ++i)
            if (!removed[p].contains(i)) kept.push_back(std::move(pages[p].items[i]));
        pages[p].items = std::move(kept);
    }
    return losses;
}

}  // namespace qor::pdf
