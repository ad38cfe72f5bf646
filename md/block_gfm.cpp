// GitHub Flavored Markdown passes over the finished block tree: pipe tables
// (made from paragraphs) and task list items.
#include <string>
#include <string_view>
#include <vector>

#include "md/block_parser.h"
#include "md/unicode.h"

namespace qor::md {

namespace {

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isSpaceOrTab(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpaceOrTab(s.back())) s.remove_suffix(1);
    return s;
}

// Splits a row at every "|" not preceded by a backslash, after dropping one
// outer "|" on each side; "\|" becomes "|" in the cells (code spans
// included), other backslashes stay for the inline parser. A backslash before
// a "|" always escapes it, even when it follows another backslash.
std::vector<std::string> splitRow(std::string_view row) {
    row = trimBlanks(row);
    if (!row.empty() && row.front() == '|') row.remove_prefix(1);
    if (!row.empty() && row.back() == '|' && !(row.size() >= 2 && row[row.size() - 2] == '\\')) row.remove_suffix(1);
    std::vector<std::string> cells(1);
    for (std::size_t i = 0; i < row.size(); ++i) {
        const char c = row[i];
        if (c == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
            cells.back() += '|';
            ++i;
        } else if (c == '|') {
            cells.emplace_back();
        } else {
            cells.back() += c;
        }
    }
    for (auto& cell : cells) cell = std::string(trimBlanks(cell));
    return cells;
}

bool parseDelimiterRow(std::string_view line, std::vector<Align>& align) {
    const std::string_view trimmed = trimBlanks(line);
    if (trimmed.empty() || trimmed.find_first_not_of(" \t|:-") != std::string_view::npos) return false;
    for (const auto& cell : splitRow(trimmed)) {
        const bool left = !cell.empty() && cell.front() == ':';
        const bool right = cell.size() > 1 && cell.back() == ':';
        const std::string_view dashes = std::string_view(cell).substr(left, cell.size() - left - right);
        if (dashes.empty() || dashes.find_first_not_of('-') != std::string_view::npos) return false;
        align.push_back(left && right ? Align::Center : right ? Align::Right : left ? Align::Left : Align::None);
    }
    return true;
}

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Rows keep only the cells written; a short row is padded by the renderers,
// so a wide header over many short rows costs no nodes.
Node* appendRow(Node& table, const std::vector<std::string>& cells, bool header, int line) {
    Node* row = table.appendChild(makeNode(NodeType::TableRow, {line, 1, line, 0}));
    row->isHeader = header;
    const std::size_t count = cells.size() < table.extra().align.size() ? cells.size() : table.extra().align.size();
    for (std::size_t i = 0; i < count; ++i) {
        Node* cell = row->appendChild(makeNode(NodeType::TableCell, {line, 1, line, 0}));
        cell->isHeader = header;
        cell->cellAlign = table.extra().align[i];
        cell->stringContent = cells[i];
    }
    return row;
}

// The header cells and column alignments when `lines` open with a table.
bool readTableHead(const std::vector<std::string_view>& lines, std::vector<std::string>& header, std::vector<Align>& align) {
    if (lines.size() < 2 || lines[0].find('|') == std::string_view::npos) return false;
    header = splitRow(lines[0]);
    return parseDelimiterRow(lines[1], align) && align.size() == header.size();
}

}  // namespace

Node* paragraphToTable(Node& paragraph) {
    const std::string_view text = paragraph.stringContent;
    if (text.find('|') == std::string_view::npos) return nullptr;
    const auto lines = splitLines(text);
    std::vector<std::string> header;
    std::vector<Align> align;
    if (!readTableHead(lines, header, align)) return nullptr;

    auto table = makeNode(NodeType::Table, paragraph.sourcepos);
    table->editExtra().align = std::move(align);
    const int firstLine = paragraph.sourcepos.startLine;
    appendRow(*table, header, true, firstLine);
    for (std::size_t i = 2; i < lines.size(); ++i)
        appendRow(*table, splitRow(lines[i]), false, firstLine + static_cast<int>(i));
    Node* inserted = paragraph.insertAfter(std::move(table));
    paragraph.unlink();  // frees the paragraph
    return inserted;
}

bool beginsTable(std::string_view text) {
    if (text.find('|') == std::string_view::npos) return false;
    const std::size_t first = text.find('\n');
    if (first == std::string_view::npos) return false;
    const std::size_t second = text.find('\n', first + 1);
    std::vector<std::string> header;
    std::vector<Align> align;
    return readTableHead(splitLines(text.substr(0, second)), header, align);
}

void applyTaskMarker(Node& item) {
    Node* paragraph = item.firstChild();
    if (!paragraph || paragraph->type != NodeType::Paragraph) return;
    std::string& text = paragraph->stringContent;
    if (text.size() < 4 || text[0] != '[' || text[2] != ']' || !isSpaceOrTab(text[3])) return;
    if (text[1] != ' ' && text[1] != 'x' && text[1] != 'X') return;
    item.checked = text[1] != ' ';
    std::size_t end = 3;
    while (end < text.size() && isSpaceOrTab(text[end])) ++end;
    text.erase(0, end);
}

}  // namespace qor::md
