#include "random_markdown.h"

// Task items are not made inside block quotes: cmark-gfm 0.29.0.gfm.6 does
// not recognise them there (GitHub does), so the differential test would
// only measure that bug.

#include <string>

namespace qor::md::spectest {

namespace {

class Generator {
public:
    explicit Generator(std::mt19937& random) : random_(random) {}

    NodePtr document() {
        auto doc = makeNode(NodeType::Document);
        const int blocks = pick(1, 6);
        for (int i = 0; i < blocks; ++i) doc->appendChild(block(0));
        return doc;
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    bool chance(int percent) { return pick(1, 100) <= percent; }

    std::string text() {
        static constexpr std::string_view kPieces[] = {
            "word", "Word", "text", " ", " ", " ", "a", "1. ", "- ", "+ ", "# ", "*", "_", "~", "`", "[", "]", "<", ">",
            "\\", "|", "!", "(", ")", "#", "=", "-", "3)", "x", "é", "über", ".", ",", ":", "www.example.com",
            "https://example.org/a_b", "user@example.com", "&", "&amp;", "&copy;", "\"", "'", "$",
        };
        std::string out;
        const int pieces = pick(1, 8);
        for (int i = 0; i < pieces; ++i) out += kPieces[pick(0, static_cast<int>(std::size(kPieces)) - 1)];
        return out;
    }

    // One run as the writer makes it: text or code, wrapped in strike, emphasis, strong, then a link.
    void run(Node& parent, bool allowBreaks) {
        if (chance(8)) {
            auto image = makeNode(NodeType::Image);
            image->editExtra().destination = chance(50) ? "Picture " + std::to_string(pick(1, 9)) : "img(" + std::to_string(pick(1, 9)) + ").png";
            image->appendChild(makeText(text()));
            parent.appendChild(std::move(image));
            return;
        }
        NodePtr node;
        std::string content = text();
        if (chance(15)) {
            node = makeNode(NodeType::Code);
            node->literal = content;
        } else {
            // Formatted runs of real documents rarely begin or end with a blank;
            // such runs would not be emphasis in any engine.
            const std::size_t first = content.find_first_not_of(' '), last = content.find_last_not_of(' ');
            if (first == std::string::npos) content = "x";
            else content = content.substr(first, last - first + 1);
            node = makeText(content);
        }
        for (const NodeType wrapper : {NodeType::Strikethrough, NodeType::Emph, NodeType::Strong}) {
            if (!chance(15)) continue;
            auto wrap = makeNode(wrapper);
            wrap->appendChild(std::move(node));
            node = std::move(wrap);
        }
        if (chance(10)) {
            auto link = makeNode(NodeType::Link);
            link->editExtra().destination = chance(50) ? "https://example.org/" + std::to_string(pick(1, 99)) : "a b";
            link->appendChild(std::move(node));
            node = std::move(link);
        }
        parent.appendChild(std::move(node));
        if (allowBreaks && chance(8)) parent.appendChild(makeNode(NodeType::Linebreak));
    }

    void inlines(Node& parent, bool allowBreaks) {
        const int runs = pick(1, 5);
        for (int i = 0; i < runs; ++i) {
            // Formatted runs written back to back ("**a****b**") pair their
            // delimiters differently in every engine, and cmark-gfm does not
            // count "~" as punctuation next to "*" ("a*~~b~~*"): keep runs apart.
            if (parent.lastChild() && parent.lastChild()->type != NodeType::Linebreak) parent.appendChild(makeText(" "));
            run(parent, allowBreaks && i + 1 < runs);
        }
    }

    NodePtr paragraph() {
        auto p = makeNode(NodeType::Paragraph);
        inlines(*p, true);
        return p;
    }

    NodePtr block(int depth) {
        switch (depth < 3 ? pick(0, 7) : pick(0, 1)) {
            case 0: case 1: return paragraph();
            case 2: {
                auto h = makeNode(NodeType::Heading);
                h->level = pick(1, 6);
                inlines(*h, false);
                return h;
            }
            case 3: return makeNode(NodeType::ThematicBreak);
            case 4: {
                auto code = makeNode(NodeType::CodeBlock);
                code->editExtra().isFenced = true;
                code->editExtra().info = chance(50) ? "" : "py";
                const int lines = pick(0, 3);
                for (int i = 0; i < lines; ++i) code->literal += (chance(20) ? "````" : text()) + "\n";
                return code;
            }
            case 5: {
                auto quote = makeNode(NodeType::BlockQuote);
                const int blocks = pick(1, 3);
                const bool wasInQuote = inQuote_;
                inQuote_ = true;
                for (int i = 0; i < blocks; ++i) quote->appendChild(block(depth + 1));
                inQuote_ = wasInQuote;
                return quote;
            }
            case 6: {
                auto list = makeNode(NodeType::List);
                list->editExtra().list.type = chance(50) ? ListType::Bullet : ListType::Ordered;
                list->editExtra().list.start = 1;
                const int items = pick(1, 4);
                for (int i = 0; i < items; ++i) {
                    Node* item = list->appendChild(makeNode(NodeType::Item));
                    if (!inQuote_ && chance(20)) item->checked = chance(50);
                    item->appendChild(paragraph());
                    // Blocks of an item print without blank lines between them, so only
                    // a nested list can follow the paragraph and stay a block of its own.
                    if (chance(20)) {
                        auto nested = block(depth + 1);
                        if (nested->type == NodeType::List) item->appendChild(std::move(nested));
                    }
                }
                return list;
            }
            default: {
                auto table = makeNode(NodeType::Table);
                const int columns = pick(1, 4), rows = pick(1, 4);
                for (int r = 0; r < rows; ++r) {
                    Node* row = table->appendChild(makeNode(NodeType::TableRow));
                    row->isHeader = r == 0;
                    const int cells = r == 0 ? columns : pick(1, columns);
                    for (int c = 0; c < cells; ++c) inlines(*row->appendChild(makeNode(NodeType::TableCell)), false);
                }
                return table;
            }
        }
    }

    std::mt19937& random_;
    bool inQuote_ = false;
};

}  // namespace

NodePtr randomDocument(std::mt19937& random) { return Generator(random).document(); }

}  // namespace qor::md::spectest
