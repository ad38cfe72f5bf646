// Page items and IR summaries for the converter's tests: pages are written
// as runs at positions, the IR read back as one short line per block.
#pragma once

#include <string>
#include <vector>

#include "core/ir.h"
#include "pdf/page_items.h"

namespace qor::pdf::testing {

// A page drawn run by run; a run's end is estimated at half an em a character.
class PageBuilder {
public:
    PageBuilder& text(double x, double y, double size, std::string text, bool bold = false) {
        TextRun run{x, y, size, x + 0.5 * size * static_cast<double>(text.size()), std::move(text), std::nullopt, bold};
        return add(std::move(run));
    }
    PageBuilder& marked(std::int64_t mcid, double x, double y, double size, std::string text) {
        this->text(x, y, size, std::move(text));
        page_.items.back().text.mcid = mcid;
        return *this;
    }
    PageBuilder& rule(double x0, double y0, double x1, double y1) {
        PageItem item;
        item.kind = PageItem::Kind::Rule;
        item.rule = {x0, y0, x1, y1};
        page_.items.push_back(item);
        return *this;
    }
    PageBuilder& counts(std::size_t operators, std::size_t decoded, std::size_t undecodable) {
        page_.counts = {operators, decoded, undecodable};
        return *this;
    }
    PageBuilder& add(TextRun run) {
        PageItem item;
        item.text = std::move(run);
        page_.items.push_back(std::move(item));
        return *this;
    }
    PageExtraction build() const { return page_; }

private:
    PageExtraction page_;
};

// The text of a block's runs.
inline std::string runsText(const core::Json& block) {
    std::string text;
    for (const core::Json& run : block["children"].asArray()) text += run["text"].asString();
    return text;
}

// One line per block: "p text", "h2 text", "hr", "table |a|b| / |c|d|"
// (a header row is marked "!"), "ol{...}" or "ul{...}" with items joined by
// "; " and blocks inside an item by " + ".
inline std::string summaryOf(const core::Json& block) {
    const std::string kind = block["kind"].asString();
    if (kind == "paragraph") return "p " + runsText(block);
    if (kind == "heading") return "h" + std::to_string(block["level"].asInt()) + " " + runsText(block);
    if (kind == "hr") return "hr";
    if (kind == "list") {
        std::string out = block["ordered"].asBool() ? "ol{" : "ul{";
        bool firstItem = true;
        for (const core::Json& item : block["children"].asArray()) {
            if (!firstItem) out += "; ";
            firstItem = false;
            bool firstBlock = true;
            for (const core::Json& inner : item["children"].asArray()) {
                if (!firstBlock) out += " + ";
                firstBlock = false;
                out += summaryOf(inner);
            }
        }
        return out + "}";
    }
    if (kind == "table") {
        std::string out = "table";
        bool firstRow = true;
        for (const core::Json& row : block["children"].asArray()) {
            out += firstRow ? " " : " / ";
            firstRow = false;
            if (row["header"].asBool()) out += "!";
            out += "|";
            for (const core::Json& cell : row["children"].asArray()) {
                std::string text;
                for (const core::Json& inner : cell["children"].asArray()) {
                    if (!text.empty()) text += " + ";
                    text += runsText(inner);
                }
                out += text + "|";
            }
        }
        return out;
    }
    return kind;
}

inline std::vector<std::string> summaryOfDocument(const core::Json& ir) {
    std::vector<std::string> lines;
    for (const core::Json& block : ir["children"].asArray()) lines.push_back(summaryOf(block));
    return lines;
}

}  // namespace qor::pdf::testing
