#include "ooxml/docx_node_copies.h"

#include <unordered_map>

namespace qor::ooxml::docx {

namespace {

using fw::xml::Node;

class NodeCopier {
public:
    explicit NodeCopier(fw::xml::Document& into) : into_(into) {}

    void repoint(const Node*& node) {
        if (!node) return;
        auto [it, fresh] = copies_.try_emplace(node, nullptr);
        if (fresh) it->second = into_.copyOf(*node);
        node = it->second;
    }
    void repoint(RawNodes& nodes) {
        for (const Node*& node : nodes) repoint(node);
    }
    void repoint(RunProps& props) { repoint(props.extras); }
    void repoint(SdtProps& props) { repoint(props.extras); }
    void repoint(ParaProps& props) {
        repoint(props.extras);
        if (props.rPr) repoint(*props.rPr);
    }
    void repoint(SectionProps& props) { repoint(props.extras); }

    void repoint(std::vector<Inline>& inlines) {
        for (Inline& item : inlines) {
            repoint(item.raw);
            if (item.rPr) repoint(*item.rPr);
            if (item.sdtProps) repoint(*item.sdtProps);
            for (RunItem& runItem : item.items) {
                repoint(runItem.node);
                if (runItem.drawing) repoint(runItem.drawing->source);
            }
            repoint(item.children);
        }
    }

    void repoint(Body& blocks) {
        for (Block& block : blocks) {
            repoint(block.raw);
            repoint(block.tblPr);
            repoint(block.extras);
            if (block.pPr) repoint(*block.pPr);
            if (block.sdtProps) repoint(*block.sdtProps);
            repoint(block.inlines);
            for (Row& row : block.rows)
                for (Cell& cell : row.cells) repoint(cell.children);
            repoint(block.children);
        }
    }

private:
    fw::xml::Document& into_;
    std::unordered_map<const Node*, const Node*> copies_;
};

}  // namespace

void copyBodyNodes(DocxModel& model, fw::xml::Document& into) {
    NodeCopier copier(into);
    copier.repoint(model.body);
    if (model.sectPr) copier.repoint(*model.sectPr);
    copier.repoint(model.bodyExtras);
    copier.repoint(model.background);
}

}  // namespace qor::ooxml::docx
