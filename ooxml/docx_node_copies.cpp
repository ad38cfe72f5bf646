/*
 * Swaps the raw-node pointers held in document records for pointers to copies in the target
 * document. The overloads walk down the records, from blocks to inlines to run items or from
 * styles to their properties, and end at the single-node overload, which remembers each source
 * element with its copy. Pointers are overwritten in place, so a record should go through once: a
 * copy's address is not a known source and would itself be copied again.
 */
#include "ooxml/docx_node_copies.h"

namespace qor::ooxml::docx {

using fw::xml::Node;

void RawNodeCopier::repoint(const Node*& node) {
    if (!node) return;
    // One lookup both finds and reserves the entry; fresh means its null still has to be replaced
    // by a copy.
    auto [it, fresh] = copies_.try_emplace(node, nullptr);
    if (fresh) it->second = into_.copyOf(*node);
    node = it->second;
}

void RawNodeCopier::repoint(RawNodes& nodes) {
    for (const Node*& node : nodes) repoint(node);
}

void RawNodeCopier::repoint(SectionProps& props) { repoint(props.extras); }

void RawNodeCopier::repoint(RunProps& props) { repoint(props.extras); }

void RawNodeCopier::repoint(ParaProps& props) {
    repoint(props.extras);
    if (props.rPr) repoint(*props.rPr);
}

// Containers such as hyperlinks nest further inlines in their children, so this recurses as deep
// as the nesting goes.
void RawNodeCopier::repoint(std::vector<Inline>& inlines) {
    for (Inline& item : inlines) {
        repoint(item.raw);
        if (item.rPr) repoint(*item.rPr);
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
        // Cells hold blocks of their own, so a table inside a table comes back through this same
        // overload.
        for (Row& row : block.rows)
            for (Cell& cell : row.cells) repoint(cell.children);
        repoint(block.children);
    }
}

void RawNodeCopier::repoint(Styles& styles) {
    for (Style& style : styles.styles) {
        if (style.rPr) repoint(*style.rPr);
        if (style.pPr) repoint(*style.pPr);
        repoint(style.tblPr);
        repoint(style.extras);
    }
    if (styles.defaultRPr) repoint(*styles.defaultRPr);
    if (styles.defaultPPr) repoint(*styles.defaultPPr);
    repoint(styles.extras);
}

void RawNodeCopier::repoint(Numbering& numbering) {
    for (AbstractNum& abstract : numbering.abstractNums) {
        for (NumberingLevel& level : abstract.levels) {
            if (level.pPr) repoint(*level.pPr);
            if (level.rPr) repoint(*level.rPr);
            repoint(level.extras);
        }
        repoint(abstract.extras);
    }
}

void RawNodeCopier::repoint(Settings& settings) { repoint(settings.extras); }

void RawNodeCopier::repoint(std::vector<Note>& notes) {
    for (Note& note : notes) repoint(note.body);
}

}  // namespace qor::ooxml::docx
