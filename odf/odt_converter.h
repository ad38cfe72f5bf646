// The state of one ODT-to-IR conversion, shared by the block pass
// (odt_to_ir.cpp) and the inline pass (odt_inlines.cpp).
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/formats.h"
#include "core/ir_build.h"
#include "odf/odf_styles.h"
#include "odf/odt_outline.h"
#include "odf/odt_reader.h"

namespace qor::odf {

using fw::Json;

class OdtConverter {
public:
    OdtConverter(const TextDocument& document, bool toc);
    // Converts the document's body, or `ownedBody` (taken from the document),
    // whose blocks are freed as soon as they are converted.
    core::Conversion run(Blocks* ownedBody = nullptr);

private:
    enum class Special { None, Code, Quote, Rule };

    // ---- blocks (odt_to_ir.cpp)
    // `release`, when given, is `blocks` itself, emptied block by block.
    Json::Array convertBlocks(const Blocks& blocks, bool insideList, Blocks* release = nullptr);
    Special specialOf(const Block& block) const;
    bool isSpecialName(std::string_view styleName, std::string_view wanted) const;
    void convertBlock(const Block& block, bool insideList, Json::Array& out);
    Json heading(const Block& block);
    Json::Array list(const Block& block, bool insideList);
    Json listItem(const ListItem& item);
    Json table(const Table& table);
    void tableOfContents(const Block& block, Json::Array& out);
    std::string codeLine(const Block& paragraph);

    // ---- inlines (odt_inlines.cpp)
    Json::Array inlines(const Block& paragraph);
    // `format` is what enclosing spans pass on, `link` the enclosing link's target.
    void convertRuns(const std::vector<Run>& runs, const core::RunFormat& format, const std::string* link, bool inSpan,
                     Json::Array& out);
    void convertSpan(const Run& span, const core::RunFormat& inherited, const std::string* link, Json::Array& out);
    void convertLink(const Run& link, const core::RunFormat& format, bool inSpan, Json::Array& out);
    void convertFrame(const Frame& frame, const std::string* link, bool inSpan, Json::Array& out);
    void flatten(const Node& element, const core::RunFormat& format, const std::string* link, Json::Array& out);
    void dropExtra(const Node& element);
    Json image(const Frame& frame, const std::string& href);

    void loss(std::string code, std::string detail);

    const TextDocument& document_;
    bool toc_;
    FormatTest formatTest_;
    std::map<std::string, std::string, std::less<>> autoParents_;  // automatic style -> parent
    OutlineNumbering outline_;
    int listDepth_ = 0;  // outline numbering is off inside lists
    core::PictureNames pictureNames_;
    std::vector<core::Loss> losses_;
};

}  // namespace qor::odf
