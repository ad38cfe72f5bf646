#include "ooxml/docx_node_copies.h"

namespace qor::ooxml::docx {

using fw::xml::Node;

void RawNodeCopier::repoint(const Node*& node) {
    if (!node) return;
    auto [it, fresh] = copies_.try_emplace(node, nullptr);
    if (fresh) it->second = into_.copyOf(*node);
    node = it->second;
}

void RawNodeCopier::repoint(RawNodes& nodes) {
    for (const Node*& node : nodes) repoint(node);
}

void RawNodeCopier::repoint(SectionProps& props) { repoint(props.extras); }

void RawNodeCopier::repoint(ParaProps& props) {
    repoint(props.extras);
    if (props.rPr) repoint(props.rPr->extras);
}

void RawNodeCopier::repoint(std::vector<Inline>& inlines) {
    for (Inline& item : inlines) {
        repoint(item.raw);
        if (item.rPr) repoint(item.rPr->extras);
        if (item.sdtProps) repoint(item.sdtProps->extras);
        for (RunItem& runItem : item.items) {
            repoint(runItem.node);
            if (runItem.drawing) repoint(runItem.drawing->source);
        }
        repoint(item.children);
    }
}

void RawNodeCopier::repoint(Body& blocks) {
    for (Block& block : blocks) {
        repoint(block.raw);
        repoint(block.tblPr);
        repoint(block.extras);
        if (block.pPr) repoint(*block.pPr);
        if (block.sdtProps) repoint(block.sdtProps->extras);
        repoint(block.inlines);
        for (Row& row : block.rows)
            for (Cell& cell : row.cells) repoint(cell.children);
        repoint(block.children);
    }
}

}  // namespace qor::ooxml::docx
