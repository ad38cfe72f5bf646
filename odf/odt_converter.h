// The state of one ODT-to-IR conversion, shared by the block pass
// (odt_to_ir.cpp) and the inline pass (odt_inlines.cpp).
#pragma once

#include <functional>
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
    // Calls its argument with each top-level block of a body, in order.
    using BodyBlocks = std::function<void(const std::function<void(const Block&)>&)>;

    OdtConverter(const TextDocument& document, bool toc);
    // Converts the body's blocks as they come, handing each top-level IR
    // block to `sink` once it is final. The returned document has no
    // children.
    core::Conversion run(const BodyBlocks& body, const core::BlockSink& sink);

private:
    enum class Special { None, Code, Quote, Rule };
    // Paragraphs of one special kind met in a row, which become one block:
    // each is converted when met, so the run needs none of them kept.
    struct SpecialRun {
        Special special = Special::None;
        std::string code;  // the lines so far
        bool anyCode = false;  // a line is not empty
        Json::Array quoted;  // the paragraphs so far
    };

    // ---- blocks (odt_to_ir.cpp)
    Json::Array convertBlocks(const Blocks& blocks, bool insideList);
    // One block of a flattened sequence: converted into `out`, or into
    // `run` until a block of another kind closes the run.
    void addFlat(const Block& block, bool insideList, SpecialRun& run, Json::Array& out);
    void closeRun(SpecialRun& run, Json::Array& out);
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
