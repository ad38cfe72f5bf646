// Reading IR nodes for the Markdown writer: a node's kind as an enum, read
// once per visit instead of comparing texts, and its members.
#pragma once

#include <cstring>
#include <string_view>

#include "core/ir.h"

namespace qor::core {

enum class NodeKind {
    Other,  // a kind the writer does not know, or none
    Document,
    Paragraph,
    Heading,
    List,
    ListItem,
    Table,
    Row,
    Cell,
    CodeBlock,
    Blockquote,
    Hr,
    Image,
    Run,
    Note,
    Field,
};

// The text of the node's `kind`; empty when it has none.
std::string_view kindText(const Json& node);
NodeKind kindNamed(std::string_view kind);
inline NodeKind nodeKind(const Json& node) { return kindNamed(kindText(node)); }

// Equality with a literal, the length tested first: the byte comparison
// then has a constant size and needs no library call.
template <std::size_t N>
bool isText(std::string_view text, const char (&literal)[N]) {
    return text.size() == N - 1 && std::memcmp(text.data(), literal, N - 1) == 0;
}

// The node's `children`; empty when it has none.
const Json::Array& childNodes(const Json& node);
// A string member; empty when absent or not a string.
std::string_view stringMember(const Json& node, std::string_view name);
// Whether a member is `true`.
bool flagMember(const Json& node, std::string_view name);

}  // namespace qor::core
