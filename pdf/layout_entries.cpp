/*
 * Turns one chunk of runs into an ordered list of texts and tables. chunkEntries first lets
 * findRuledTables claim runs, then offers what is left to findUnruledTables, and last walks the
 * lines in content order, gathering runs of equal heading rank and putting a table in where it
 * begins. bodySizeOf supplies the size that headings are measured against and has to run
 * beforehand, as its result is passed in. isCaption and looksLikeData veto texts that stand out in
 * size or weight but read as something else.
 */
#include "pdf/layout_entries.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <regex>
#include <set>

#include "fw/utf8.h"
#include "pdf/layout_ruled.h"
#include "pdf/layout_unruled.h"
#include "pdf/text_class.h"

namespace qor::pdf {

namespace {

constexpr double kHeadingRatio = 1.15;         // of the body size
constexpr std::size_t kMaxHeadingLength = 150;  // characters
constexpr std::size_t kMaxBoldHeadingLength = 80;
constexpr std::size_t kMaxBoldLineCells = 2;
// Shares one key with the heading sizes: above 0 is a size, 0 is plain text, and -1 is bold, which
// no size can equal.
constexpr double kBoldKey = -1;

double roundedToHalf(double size) { return std::round(size * 2) / 2; }

// Only asked of texts short enough for a heading: the patterns below run
// through the standard library's recursive matcher.
bool qualifies(std::string_view text) { return hasLetter(text) && !isCaption(text) && !looksLikeData(text); }

std::size_t countIf(std::string_view text, bool (*test)(char32_t)) {
    std::size_t count = 0;
    for (std::size_t i = 0, length = 0; i < text.size(); i += length)
        count += test(fw::utf8::decodeCodePoint(text, i, length));
    return count;
}

bool isAsciiDigit(char32_t c) { return isDigit(c); }

}  // namespace

double bodySizeOf(const std::vector<PageExtraction>& pages) {
    std::map<double, std::size_t> weights;
    std::vector<double> order;
    for (const PageExtraction& page : pages)
        for (const PageItem& item : page.items) {
            if (item.kind != PageItem::Kind::Text || !(item.text.fontSize > 0) || item.text.text.empty()) continue;
            const double size = roundedToHalf(item.text.fontSize);
            if (!std::isfinite(size)) continue;
            auto [at, added] = weights.try_emplace(size, 0);
            if (added) order.push_back(size);
            at->second += codePointCount(item.text.text);
        }
    double body = 0;
    std::size_t best = 0;
    // Walks the sizes in the order they were first met, and the strict comparison keeps the
    // earlier one on a tie: 500 characters at 10 and then 500 at 12 give 10.
    for (double size : order)
        if (weights[size] > best) best = weights[size], body = size;
    return body;
}

bool isCaption(std::string_view text) {
    static const std::regex caption(R"(^(figure|fig\.|table|chart|graph|exhibit|map|box|plate|diagram)\s*[0-9])",
                                    std::regex::icase | std::regex::optimize);
    return std::regex_search(text.begin(), text.end(), caption);
}

bool looksLikeData(std::string_view text) {
    static const std::regex sectionNumber(R"(^[0-9]+(\.[0-9]+)*\.?\s+)", std::regex::optimize);
    static const std::regex trailingColon(R"(\s:\s*$)", std::regex::optimize);
    static const std::regex labelValue(R"(^([^:]{1,40})\s:\s(.*)$)", std::regex::optimize);
    static const std::regex number45(R"((^|[^0-9])([0-9]{4,5})(?![0-9]))", std::regex::optimize);
    static const std::regex address(R"(@|://|(^|[^A-Za-z0-9])www\.)", std::regex::icase | std::regex::optimize);
    static const std::regex amount(R"([0-9][0-9 .,]* ?(EUR|USD|GBP|CHF|€|\$|£)(?![A-Za-z]))", std::regex::optimize);
    const std::string whole(text);
    std::smatch match;
    // A section number is cut off before digits are weighed: "3.2.1 Map" leaves no digit against
    // three letters, while "1. 2024" leaves four against none and is data.
    const bool numbered = std::regex_search(whole, match, sectionNumber);
    const std::string rest = numbered ? match.suffix().str() : whole;
    if (countIf(rest, isAsciiDigit) > countIf(rest, isLetter)) return true;
    if (!numbered && std::regex_search(whole, trailingColon)) return true;
    // Weighs the value alone, as a long label can outweigh it: "Invoice number : 20417" has 13
    // letters against 5 digits overall, but none against 5 after the colon.
    if (std::regex_match(whole, match, labelValue)) {
        const std::string value = match[2].str();
        if (countIf(value, isAsciiDigit) > countIf(value, isLetter)) return true;
    }
    // A four-digit number from 1900 to 2099 may be a year and proves nothing, while 1234 or 62704
    // beside two commas makes the text data. At most five digits match, so stoi can't overflow.
    if (std::count(whole.begin(), whole.end(), ',') >= 2)
        for (auto it = std::sregex_iterator(whole.begin(), whole.end(), number45); it != std::sregex_iterator(); ++it) {
            const std::string digits = (*it)[2].str();
            const int value = std::stoi(digits);
            if (digits.size() == 5 || value < 1900 || value > 2099) return true;
        }
    return std::regex_search(whole, address) || std::regex_search(whole, amount);
}

std::vector<LayoutEntry> chunkEntries(const RunRefs& runs, const std::vector<Rule>& rules, double bodySize,
                                      const PdfConvertOptions& options) {
    std::vector<RuledTable> ruled;
    if (options.inferTables) ruled = findRuledTables(runs, rules, options.lineHyphens);
    std::set<const TextRun*> claimed;
    std::map<const TextRun*, const RuledTable*> ruledStart;
    for (const RuledTable& table : ruled) {
        claimed.insert(table.runs.begin(), table.runs.end());
        // These pointers lead into ruled, which must not change from here on. front() is valid
        // because a table comes back with at least two rows of text, hence with runs.
        ruledStart[table.runs.front()] = &table;
    }
    const std::vector<TextLine> lines = groupLines(runs);
    std::vector<TableSpan> unruled;
    if (options.inferTables) unruled = findUnruledTables(lines, claimed, rules);

    std::vector<LayoutEntry> entries;
    RunRefs pending;
    std::optional<double> key;
    // Needs key set whenever pending holds runs, which the loop below ensures by setting it before
    // the push. Paragraphs are judged one by one, so one over the length limit stays plain while
    // its neighbour may become a heading.
    auto emit = [&] {
        for (std::string& text : paragraphsOf(pending, options.lineHyphens)) {
            LayoutEntry entry;
            entry.text = std::move(text);
            const std::size_t length = codePointCount(entry.text);
            if (*key > 0 && length <= kMaxHeadingLength && qualifies(entry.text)) entry.size = *key;
            if (*key == kBoldKey && length <= kMaxBoldHeadingLength && qualifies(entry.text)) entry.bold = true;
            entries.push_back(std::move(entry));
        }
        pending.clear();
        key.reset();
    };
    auto addTable = [&](CellRows rows) {
        if (!pending.empty()) emit();
        key.reset();
        entries.push_back({true, std::move(rows), {}, 0, false});
    };
    std::size_t nextSpan = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // One index moving forward is enough, because the spans are sorted by first line and share
        // no line.
        if (nextSpan < unruled.size() && i >= unruled[nextSpan].firstLine) {
            addTable(std::move(unruled[nextSpan].rows));
            // A ruled table may begin beside it, on a line the span took.
            for (i = unruled[nextSpan].firstLine; i <= unruled[nextSpan].lastLine; ++i)
                for (const TextRun* run : lines[i].runs)
                    if (auto start = ruledStart.find(run); start != ruledStart.end()) addTable(start->second->rows);
            // The inner loop left i one past the span; stepping back to its last line lets the
            // outer increment land on the next one.
            i = unruled[nextSpan++].lastLine;
            continue;
        }
        const TextLine& line = lines[i];
        bool bold = false;
        double headingSize = 0;
        if (bodySize > 0) {
            RunRefs free;
            for (const TextRun* run : line.runs)
                if (!claimed.contains(run)) free.push_back(run);
            bold = !free.empty() && std::all_of(free.begin(), free.end(), [](const TextRun* run) { return run->bold; }) &&
                   cellsOf(free, kCellGap).size() <= kMaxBoldLineCells;
            // The largest size stands for all large runs of the line: with a body of 10, runs of
            // 14 and 12 both get key 14 and stay in one heading.
            for (const TextRun* run : free)
                if (run->fontSize >= kHeadingRatio * bodySize)
                    headingSize = std::max(headingSize, roundedToHalf(run->fontSize));
        }
        for (const TextRun* run : line.runs) {
            if (auto start = ruledStart.find(run); start != ruledStart.end()) addTable(start->second->rows);
            if (claimed.contains(run)) continue;
            const double runKey = bodySize > 0 && run->fontSize >= kHeadingRatio * bodySize ? headingSize
                                  : bold                                                   ? kBoldKey
                                                                                           : 0;
            // A change of key closes the gathered text, even inside a line. Lines with an equal
            // key go on gathering, so a heading over two lines reaches paragraphsOf whole.
            if (key && *key != runKey) emit();
            key = runKey;
            pending.push_back(run);
        }
    }
    if (!pending.empty()) emit();
    return entries;
}

}  // namespace qor::pdf
