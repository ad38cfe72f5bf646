// Serializer and the escaping rules it applies.
#include <array>

#include "fw/xml.h"

namespace qor::fw::xml {
namespace {

// The replacement of each character that needs one, per context.
constexpr std::array<const char*, 256> escapeTable(bool forAttr) {
    std::array<const char*, 256> table{};
    table['&'] = "&amp;";
    table['<'] = "&lt;";
    table['>'] = "&gt;";
    if (forAttr) table['"'] = "&quot;";
    return table;
}
constexpr auto kTextEscapes = escapeTable(false);
constexpr auto kAttrEscapes = escapeTable(true);

void appendEscaped(std::string& out, std::string_view text, const std::array<const char*, 256>& escapes) {
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* replacement = escapes[static_cast<unsigned char>(text[i])];
        if (!replacement) continue;
        out.append(text, runStart, i - runStart);
        out += replacement;
        runStart = i + 1;
    }
    out.append(text, runStart, text.size() - runStart);
}

// Writes a start tag, or the whole element when it has no children; returns
// whether an end tag is still owed.
bool appendStart(std::string& out, const Node& element) {
    out += '<';
    out += element.name();
    for (const Attr& a : element.attrs()) {
        out += ' ';
        out += a.name;
        out += "=\"";
        appendEscaped(out, a.value, kAttrEscapes);
        out += '"';
    }
    if (element.children.empty()) {
        out += "/>";
        return false;
    }
    out += '>';
    return true;
}

void appendNode(std::string& out, const Node& node) {
    if (node.isText()) {
        appendEscaped(out, node.value(), kTextEscapes);
        return;
    }
    // Explicit stack of open elements with the index of their next child, so
    // that nesting depth costs heap, not call stack.
    struct Frame {
        const Node* element;
        std::size_t next;
    };
    std::vector<Frame> open;
    if (appendStart(out, node)) open.push_back({&node, 0});
    while (!open.empty()) {
        Frame& top = open.back();
        if (top.next == top.element->children.size()) {
            out += "</";
            out += top.element->name();
            out += '>';
            open.pop_back();
            continue;
        }
        const Node& child = *top.element->children[top.next++];
        if (child.isText()) {
            appendEscaped(out, child.value(), kTextEscapes);
        } else if (appendStart(out, child)) {
            open.push_back({&child, 0});  // invalidates `top`, which is not used again
        }
    }
}

}  // namespace

std::string encodeText(std::string_view text) {
    std::string out;
    appendEscaped(out, text, kTextEscapes);
    return out;
}

std::string encodeAttr(std::string_view text) {
    std::string out;
    appendEscaped(out, text, kAttrEscapes);
    return out;
}

std::string serializeNode(const Node& node) {
    std::string out;
    appendNode(out, node);
    return out;
}

std::string serialize(const Node& element) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
    appendNode(out, element);
    return out;
}

}  // namespace qor::fw::xml
