// The state of one DOCX-to-IR conversion, shared by the body conversion
// (docx_to_ir.cpp) and the layout additions (docx_layout.cpp).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/formats.h"
#include "core/ir_build.h"
#include "ooxml/docx_model.h"
#include "ooxml/docx_styles.h"

namespace qor::ooxml::docx {

using fw::Json;

struct ListGroup {
    std::string id;
    std::int64_t firstLevel = 0;
    std::vector<core::LevelledItem> items;
    std::set<std::string> reported;  // ids already reported unresolved
};
// One list of blocks being converted, with its open groups.
struct Scope {
    Json::Array out;
    std::optional<ListGroup> list;
    std::optional<Json::Array> quote;
    std::vector<const fw::xml::Node*> textBoxes;
    Json::Array dropCap;  // a drop-cap letter waiting for the paragraph it begins
};
// A block to convert, or the plain text of a paragraph of an included
// table of contents.
struct Entry {
    const Block* block = nullptr;
    std::string tocText;
};
// Where the inline content of one paragraph goes.
struct InlineSink {
    Json::Array out;
    Scope& scope;
    const std::optional<std::string>& pStyle;
};
// Page breaks around one paragraph (layout).
struct Breaks {
    int before = 0;
    int after = 0;
};

// A complex field between its begin and end (layout).
struct OpenField {
    std::string instr;
    bool separated = false;
    std::optional<std::string> name;  // "page" or "pages" when tracked
    std::string text;
    core::RunFormat format;
    bool formatTaken = false;
};

// Paragraphs that end a section, in a block and the content controls in it.
int sectionEnds(const Block& block);
// The first `count` code points of UTF-8 text, for loss details.
std::string firstCodePoints(std::string_view text, std::size_t count);

class Converter {
public:
    // Calls its argument with each top-level block of a body, in order.
    using BodyBlocks = std::function<void(const std::function<void(const Block&)>&)>;

    Converter(const DocxModel& model, bool toc, bool layout);
    // Converts the body's blocks as they come, handing each top-level IR
    // block to `sink` once it is final: a list or a quote is handed on when
    // it closes. The returned document has no children.
    core::Conversion run(const BodyBlocks& body, const core::BlockSink& sink);

private:
    // ---- body (docx_to_ir.cpp)
    Json::Array convertBlocks(const Body& blocks);
    // The entries of a block; what it drops goes to `losses`.
    void flatten(const Block& block, std::vector<Entry>& out, bool insideToc, std::vector<core::Loss>& losses);
    void convertEntry(Scope& scope, const Entry& entry);
    void convertParagraph(Scope& scope, const Block& paragraph);
    void convertTable(Scope& scope, const Block& table);
    void addListItem(Scope& scope, const NumPr& numPr, std::optional<Json> content);
    std::optional<NumPr> numberingOf(const ParaProps* pPr) const;
    bool isRuleParagraph(const Block& paragraph, const Json::Array& content) const;
    void flushDropCap(Scope& scope);
    void closeList(Scope& scope);
    void closeQuote(Scope& scope);
    void flushTextBoxes(Scope& scope);
    Json::Array paragraphInlines(Scope& scope, const Block& paragraph);
    // `link`: the target text of the enclosing hyperlink, null outside one.
    void convertInlines(InlineSink& sink, const std::vector<Inline>& items, const Json& link);
    void convertRun(InlineSink& sink, const Inline& run, const Json& link);
    const Json& relationshipTarget(const std::string& target);
    core::RunFormat characterFormat(const RunProps* own, const std::optional<std::string>& pStyle);
    void raiseOrLower(std::string& text, core::RunFormat& format);
    void convertDrawing(InlineSink& sink, const Drawing& drawing);
    Json image(const Drawing& drawing);
    void queueTextBoxes(Scope& scope, const fw::xml::Node& root);
    std::string kindName(const ParaProps* pPr) const;
    int headingLevel(const ParaProps* pPr, const std::string& kind) const;
    void loss(std::string code, std::string detail);
    void lossOnce(std::string code, std::string detail);

    // ---- layout (docx_layout.cpp)
    core::RunFormat runProps(const RunProps* own, const std::optional<std::string>& pStyle);
    Json alignOf(const ParaProps* pPr);
    Breaks breaksOf(const Block& paragraph);
    void placeBreaks(Json& node, const Breaks& breaks);
    void passBreaks(const Breaks& breaks);
    void dropBreaks(const char* label, const Breaks& breaks);
    void dropBreaks(const char* label);
    bool convertFieldItem(InlineSink& sink, const Inline& run, const RunItem& item, const core::RunFormat& format);
    void flushOpenField(InlineSink& sink);
    void convertNote(InlineSink& sink, const RunItem& reference, const std::string* customMark);
    void dropNote(const RunItem& reference);
    void addLayout(Json& document);
    Json region(const std::vector<HeaderFooterRef>& refs, const std::map<std::string, HeaderFooter, std::less<>>& parts,
                const char* name);
    Json page();

    const DocxModel& model_;
    StyleIndex styles_;
    bool toc_;
    bool layout_;
    std::vector<core::Loss> losses_;
    std::set<std::pair<std::string, std::string>> onceLosses_;
    core::PictureNames pictureNames_;
    core::PictureBytesCache pictureBytes_;
    std::deque<Body> textBoxBodies_;  // parsed text boxes, alive for the conversion
    // The targets of the package's hyperlink relationships as texts.
    std::unordered_map<const std::string*, Json> relationshipTargets_;

    // layout state
    int sections_ = 1;  // of the body, counted as its blocks are converted
    int pendingBreaks_ = 0;
    bool inRegion_ = false;  // converting a header or footer
    std::vector<OpenField> fields_;
    std::map<std::pair<bool, std::string>, const Note*> notes_;  // (endnote, id) -> note
    std::set<std::pair<bool, std::string>> activeNotes_;  // notes being converted: a note may not hold itself
};

}  // namespace qor::ooxml::docx
