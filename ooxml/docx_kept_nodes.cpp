/*
 * Wraps an element, copying it first unless it is null or kept in place.
 */
#include "ooxml/docx_kept_nodes.h"

namespace qor::ooxml::docx {

KeptNode NodeKeeper::keep(const fw::xml::Node* node) {
    if (!node || !into_) return KeptNode(node);
    return KeptNode(into_->copyOf(*node));
}

}  // namespace qor::ooxml::docx
