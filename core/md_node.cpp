/*
 * Gives the Markdown writer tolerant access to IR nodes: a missing or wrongly typed member reads
 * as empty or false instead of failing. Kinds go from text to enum through kindText and kindNamed.
 * The returned views and child lists refer to the node's own storage, so the node must outlive
 * them unchanged.
 */
#include "core/md_node.h"

namespace qor::core {

std::string_view kindText(const Json& node) {
    if (!node.isObject()) return {};
    // Every node starts with its kind; look there before searching.
    const Json::Object& members = node.asObject();
    // A first member named kind settles the answer even when it is not a string; the search below
    // serves nodes that hold it elsewhere.
    if (!members.empty() && isText(members.front().first.view(), "kind"))
        return members.front().second.isString() ? std::string_view(members.front().second.asString()) : std::string_view();
    return stringMember(node, "kind");
}

NodeKind kindNamed(std::string_view kind) {
    // The length picks at most three candidates: "lists" has five letters, is compared with table,
    // image and field, and ends as Other. A new kind must go under the case of its own length.
    switch (kind.size()) {
        case 2: return isText(kind, "hr") ? NodeKind::Hr : NodeKind::Other;
        case 3: return isText(kind, "run") ? NodeKind::Run : isText(kind, "row") ? NodeKind::Row : NodeKind::Other;
        case 4:
            return isText(kind, "list")   ? NodeKind::List
                   : isText(kind, "cell") ? NodeKind::Cell
                   : isText(kind, "note") ? NodeKind::Note
                                      : NodeKind::Other;
        case 5:
            return isText(kind, "table")   ? NodeKind::Table
                   : isText(kind, "image") ? NodeKind::Image
                   : isText(kind, "field") ? NodeKind::Field
                                       : NodeKind::Other;
        case 7: return isText(kind, "heading") ? NodeKind::Heading : NodeKind::Other;
        case 8:
            return isText(kind, "document") ? NodeKind::Document : isText(kind, "listItem") ? NodeKind::ListItem : NodeKind::Other;
        case 9:
            return isText(kind, "paragraph") ? NodeKind::Paragraph : isText(kind, "codeBlock") ? NodeKind::CodeBlock : NodeKind::Other;
        case 10: return isText(kind, "blockquote") ? NodeKind::Blockquote : NodeKind::Other;
        default: return NodeKind::Other;
    }
}

const Json::Array& childNodes(const Json& node) {
    // Shared empty list, so that a reference can be returned when there are no children.
    static const Json::Array none;
    const Json* children = node.find("children");
    return children && children->isArray() ? children->asArray() : none;
}

std::string_view stringMember(const Json& node, std::string_view name) {
    const Json* value = node.find(name);
    return value && value->isString() ? std::string_view(value->asString()) : std::string_view();
}

bool flagMember(const Json& node, std::string_view name) {
    const Json* value = node.find(name);
    // A number 1 or a text "true" does not count as set.
    return value && value->isBool() && value->asBool();
}

}  // namespace qor::core
