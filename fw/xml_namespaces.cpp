/*
 * Keeps a stack of the namespace declarations in scope and rewrites prefixes from it. enter()
 * pushes bindings when an element opens, leave() pops them when it closes, and rename() searches
 * from the innermost outwards. Depths must match between the two, and renaming_ counts the stacked
 * bindings that change a prefix.
 */
#include "fw/xml_namespaces.h"

namespace qor::fw::xml {

void PrefixNormalizer::enter(std::span<const Attr> attrs, std::size_t depth) {
    for (const Attr& attr : attrs) {
        std::string_view prefix;
        if (attr.name == "xmlns") prefix = "";
        else if (attr.name.starts_with("xmlns:")) prefix = attr.name.substr(6);
        else continue;
        // The prefix is a view into the attribute's name, whose characters must outlive the
        // binding.
        Binding binding{prefix, depth, std::nullopt};
        for (const CanonicalPrefix& entry : table_)
            if (entry.namespaceName == attr.value) binding.expected = entry.prefix;
        renaming_ += binding.renames();
        bindings_.push_back(binding);
    }
}

void PrefixNormalizer::leave(std::size_t depth) {
    while (!bindings_.empty() && bindings_.back().depth >= depth) {
        renaming_ -= bindings_.back().renames();
        bindings_.pop_back();
    }
}

std::optional<std::string> PrefixNormalizer::rename(std::string_view name, bool element) const {
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos && !element) return std::nullopt;
    const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
    if (prefix == "xmlns") return std::nullopt;
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
        if (it->prefix != prefix) continue;
        // The innermost binding of a prefix decides, even if an outer one would rename. With ns0
        // bound to the namespace listed as "w", "ns0:body" becomes "w:body".
        if (!it->renames()) return std::nullopt;
        const std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
        return it->expected->empty() ? std::string(local) : std::string(*it->expected) + ":" + std::string(local);
    }
    return std::nullopt;
}

}  // namespace qor::fw::xml
