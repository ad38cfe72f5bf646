// The "layout" additions of the DOCX conversion: alignment, page breaks, run
// formatting, page-number fields, notes, headers, footers and the page.
#include <cmath>
#include <cstdio>

#include "core/ir.h"
#include "ooxml/docx_body.h"
#include "ooxml/docx_converter.h"
#include "ooxml/docx_to_ir.h"
#include "ooxml/ooxml_text.h"

namespace qor::ooxml::docx {

namespace {

// A missing w:val counts as on, so a bare w:pageBreakBefore element gives true. Of the values
// given, just the exact spellings "false", "0" and "off" turn it off.
bool onValue(const fw::xml::Node& element) {
    auto value = element.attr("w:val");
    return !value || (*value != "false" && *value != "0" && *value != "off");
}

// Upper-casing lets callers compare against one spelling: " page \* MERGEFORMAT" gives "PAGE". An
// instruction that is empty or all blanks gives an empty word.
std::string firstWord(std::string_view instr) {
    std::size_t start = instr.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    std::size_t end = instr.find_first_of(" \t", start);
    return upperAscii(instr.substr(start, end == std::string_view::npos ? end : end - start));
}

// SECTIONPAGES becomes the same "pages" field as NUMPAGES. No value means the field is not
// tracked, so its result text is left to be converted as ordinary content.
std::optional<std::string> trackedFieldName(std::string_view instr) {
    std::string word = firstWord(instr);
    if (word == "PAGE") return "page";
    if (word == "NUMPAGES" || word == "SECTIONPAGES") return "pages";
    return std::nullopt;
}

// A number as the shortest text: 18 gives "18", 17.5 gives "17.5".
std::string numberText(double value) {
    // Fifteen significant digits hide binary rounding, so 0.1 + 0.2 gives "0.3". The longest
    // output, with sign, point and exponent, fits well inside the buffer.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

// Empty text is blank too; a no-break space is not in the set and counts as text.
bool isBlank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// Page breaks and non-blank text of a paragraph in order, deletions left out:
// 'b' for a page break, 't' for text.
void pageEvents(const std::vector<Inline>& items, std::string& events) {
    for (const Inline& item : items) {
        if (item.kind == InlineKind::Del || item.kind == InlineKind::MoveFrom) continue;
        if (item.kind != InlineKind::Run) {
            // Containers add to the same string, so the order of breaks and text holds across
            // their edges.
            pageEvents(item.children, events);
            continue;
        }
        for (const RunItem& runItem : item.items) {
            // Other kinds of break and blank text leave no event, so a space typed before a page
            // break does not turn it into a break inside the text.
            if (runItem.kind == RunItemKind::Break && runItem.breakKind == "page") events += 'b';
            else if (runItem.kind == RunItemKind::Text && !isBlank(runItem.value)) events += 't';
        }
    }
}

// Word and LibreOffice begin the text of a note with a custom mark with
// that mark, as the note's own number would stand there; the note keeps its
// mark apart, so the copy goes.
void dropMarkEcho(Json::Array& blocks, const std::string& mark) {
    if (blocks.empty() || blocks.front()["kind"] != Json("paragraph")) return;
    Json::Array& inlines = core::childrenOf(blocks.front());
    if (inlines.empty() || inlines.front()["kind"] != Json("run")) return;
    const std::string& text = inlines.front()["text"].asString();
    if (!text.starts_with(mark)) return;
    // When the mark is all there is, the search finds nothing and the minimum turns that into the
    // text's size, so substr gives an empty rest instead of throwing. "* See" with the mark "*"
    // leaves "See".
    std::string rest = text.substr(std::min(text.find_first_not_of(" \t", mark.size()), text.size()));
    if (rest.empty()) inlines.erase(inlines.begin());
    else inlines.front().set("text", rest);
}

}  // namespace

// Each round takes one byte and then the continuation bytes (10xxxxxx) after it, so the cut never
// splits a character. Text shorter than `count` comes back whole.
std::string firstCodePoints(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t n = 0; i < text.size() && n < count; ++n) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
    return std::string(text.substr(0, i));
}

// The nearest setting wins: the paragraph's own, then its style chain, then the document defaults.
// Null means that none of them gives a usable alignment.
Json Converter::alignOf(const ParaProps* pPr) {
    std::optional<std::string> value = pPr ? pPr->align : std::nullopt;
    if (!value)
        value = styles_.paragraphProperty<std::string>(pPr ? pPr->pStyle : std::nullopt,
                                                       [](const ParaProps& props) { return props.align; });
    if (!value && model_.styles && model_.styles->defaultPPr) value = model_.styles->defaultPPr->align;
    if (!value) return nullptr;
    if (*value == "left" || *value == "start") return "start";
    if (*value == "right" || *value == "end") return "end";
    if (*value == "center") return "center";
    if (*value == "both") return "justify";
    // Values that get this far have no exact counterpart and are reported even when a near one
    // exists: the stretched kinds below become "justify", others give null.
    loss("layout/align-approximated", *value);
    static constexpr std::string_view kJustified[] = {"distribute", "lowKashida", "mediumKashida", "highKashida",
                                                      "thaiDistribute"};
    for (std::string_view justified : kJustified)
        if (*value == justified) return "justify";
    return nullptr;
}

Breaks Converter::breaksOf(const Block& paragraph) {
    Breaks breaks;
    const ParaProps* pPr = paragraph.pPr ? &*paragraph.pPr : nullptr;
    // The paragraph's own element decides even when it says off, so it can cancel a break its
    // style asks for.
    const fw::xml::Node* direct = pPr ? pPr->extra("w:pageBreakBefore") : nullptr;
    bool before = direct ? onValue(*direct)
                         : styles_.paragraphProperty<bool>(pPr ? pPr->pStyle : std::nullopt,
                                                           [](const ParaProps& props) -> std::optional<bool> {
                                                               const fw::xml::Node* extra = props.extra("w:pageBreakBefore");
                                                               return extra ? std::optional<bool>(onValue(*extra)) : std::nullopt;
                                                           })
                               .value_or(false);
    breaks.before = before ? 1 : 0;
    std::string events;
    pageEvents(paragraph.inlines, events);
    std::size_t firstText = events.find('t');
    std::size_t lastText = events.rfind('t');
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i] != 'b') continue;
        // A paragraph without text has all its breaks counted as after it, and this needs its own
        // test because lastText is then npos. With events "btbtb" the first break goes before, the
        // last one after, and the middle one is reported as a loss.
        if (firstText == std::string::npos || i > lastText) ++breaks.after;
        else if (i < firstText) ++breaks.before;
        else loss("layout/break-inside", firstCodePoints(collapseWhite(paragraphText(paragraph)), 60));
    }
    return breaks;
}

void Converter::placeBreaks(Json& node, const Breaks& breaks) {
    if (!layout_) return;
    // Breaks left over from earlier content add to this node's own. A node can carry just one, so
    // a pending break plus one before this paragraph sets breakBefore once and reports "2 breaks".
    int count = pendingBreaks_ + breaks.before;
    if (count > 1) loss("layout/breaks-merged", std::to_string(count) + " breaks");
    if (count > 0) node.set("breakBefore", true);
    pendingBreaks_ = breaks.after;
}

// With no node to carry them, the breaks on both sides wait for the next node that places breaks.
void Converter::passBreaks(const Breaks& breaks) { pendingBreaks_ += breaks.before + breaks.after; }

void Converter::dropBreaks(const char* label) { dropBreaks(label, Breaks()); }

// Breaks due at this point are given up with one loss, however many they are; those after it stay
// pending for what follows.
void Converter::dropBreaks(const char* label, const Breaks& breaks) {
    if (!layout_) return;
    if (pendingBreaks_ + breaks.before > 0) loss("layout/break-dropped", label);
    pendingBreaks_ = breaks.after;
}

core::RunFormat Converter::runProps(const RunProps* own, const std::optional<std::string>& pStyle) {
    core::RunFormat props;
    auto size = styles_.runProperty<double>(own, pStyle, [](const RunProps& r) { return r.size; });
    // Sizes are stored in half-points, so 24 gives 12 points. Zero or less leaves the size unset.
    if (size && *size > 0) props.size = *size / 2;

    // A theme reference or a font name, whichever the chain names first.
    struct FontChoice {
        bool theme;
        std::string value;
    };
    // Both forms are looked up together so that a plain font name set nearer the run beats a theme
    // reference set further up. Where one record has both, the theme reference wins.
    auto font = styles_.runProperty<FontChoice>(own, pStyle, [](const RunProps& r) -> std::optional<FontChoice> {
        for (const char* key : {"asciiTheme", "hAnsiTheme"})
            if (auto it = r.fonts.find(key); it != r.fonts.end()) return FontChoice{true, it->second};
        if (r.font) return FontChoice{false, *r.font};
        return std::nullopt;
    });
    if (font && font->theme) {
        // A theme name that cannot be resolved leaves the font unset; a plain font name in the
        // same record is not tried.
        if (auto resolved = styles_.themeFont(font->value); resolved && !resolved->empty()) props.font = *resolved;
        else lossOnce("layout/font-theme-unresolved", font->value);
    } else if (font && !font->value.empty()) {
        props.font = font->value;
    }

    auto color = styles_.runProperty<std::string>(own, pStyle, [](const RunProps& r) { return r.color; });
    // The six-digit test also drops "auto", which then leaves the colour unset. "FF8000" becomes
    // "#ff8000".
    if (color && color->size() == 6 && color->find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
        std::string hex = "#";
        for (char c : *color) hex += static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
        props.color = hex;
    }

    auto underline = styles_.runProperty<std::string>(own, pStyle, [](const RunProps& r) { return r.underline; });
    props.underline = underline && *underline != "none";
    if (underline && *underline != "none" && *underline != "single")
        lossOnce("layout/underline-approximated", *underline);

    auto script = styles_.runProperty<std::string>(own, pStyle, [](const RunProps& r) { return r.vertAlign; });
    if (script == "superscript") props.script = "super";
    else if (script == "subscript") props.script = "sub";
    return props;
}

// True means the item is used up here and false leaves it to be converted as ordinary content.
// Fields nest, so fields_ is a stack and items belong to the innermost open field.
bool Converter::convertFieldItem(InlineSink& sink, const Inline&, const RunItem& item, const core::RunFormat& format) {
    if (item.kind == RunItemKind::FldChar) {
        if (item.breakKind == "begin") {
            fields_.push_back({});
            // The format of the begin mark is a stand-by, used if the field ends without any
            // result text.
            fields_.back().format = format;
        } else if (item.breakKind == "separate" && !fields_.empty()) {
            fields_.back().separated = true;
        } else if (item.breakKind == "end" && !fields_.empty()) {
            OpenField field = std::move(fields_.back());
            fields_.pop_back();
            if (field.name) {
                sink.out.push_back(core::field(*field.name, field.text, field.format));
            } else if (inRegion_) {
                // In a header or footer an untracked field keeps just its stored result, which is
                // reported because the text will no longer change from page to page.
                std::string word = firstWord(field.instr);
                if (!word.empty()) lossOnce("field/static", word);
            }
        }
        return true;
    }
    if (fields_.empty()) return false;
    OpenField& field = fields_.back();
    if (!field.separated) {
        if (item.kind == RunItemKind::InstrText) {
            field.instr += item.value;
            // An instruction may be split over several runs, so the name is worked out again after
            // each piece: "PA" alone is not tracked, and "GE" after it makes "PAGE".
            field.name = trackedFieldName(field.instr);
        }
        return item.kind == RunItemKind::InstrText;
    }
    if (!field.name) return false;
    if (item.kind == RunItemKind::Text) {
        // The first non-empty piece of the result sets the format of the whole field; later pieces
        // add text only.
        if (!field.formatTaken && !item.value.empty()) {
            field.format = format;
            field.formatTaken = true;
        }
        field.text += item.value;
    } else if (item.kind == RunItemKind::Tab || item.kind == RunItemKind::Break) {
        field.text += ' ';
    }
    return item.kind == RunItemKind::Text || item.kind == RunItemKind::Tab || item.kind == RunItemKind::Break;
}

// Fields still open lose their end mark but not their result: tracked ones are written in the
// order they began. Clearing the stack keeps later text from being taken into them.
void Converter::flushOpenField(InlineSink& sink) {
    for (const OpenField& field : fields_) {
        if (!field.name) continue;
        sink.out.push_back(core::field(*field.name, field.text, field.format));
    }
    fields_.clear();
}

void Converter::convertNote(InlineSink& sink, const RunItem& reference, const std::string* customMark) {
    bool endnote = reference.kind == RunItemKind::EndnoteReference;
    const char* noteClass = endnote ? "endnote" : "footnote";
    std::string id = reference.id.value_or("");
    auto known = notes_.find({endnote, id});
    const Note* found = known == notes_.end() ? nullptr : known->second;
    // The insertion must stay the last test: it marks the note active only when the note will be
    // converted, which pairs it with the erase below. It fails for a note already being converted,
    // so a note that refers to itself ends as unresolved instead of recursing without end.
    if (!found || activeNotes_.size() >= kMaxNoteNesting || !activeNotes_.emplace(endnote, id).second) {
        loss("note/unresolved", std::string(noteClass) + " " + id);
        return;
    }
    // Pending breaks are dropped before the note's blocks are converted, or the first of those
    // could take a break meant for the text around it.
    dropBreaks("note");
    Json mark = customMark && !customMark->empty() ? Json(*customMark) : Json();
    Json::Array blocks = convertBlocks(found->body);
    if (mark.isString()) dropMarkEcho(blocks, mark.asString());
    sink.out.push_back(core::node("note", Json::Object{{"class", noteClass}, {"mark", mark}}, std::move(blocks)));
    activeNotes_.erase({endnote, id});
}

// Without layout notes are left out, each one named in the ledger.
void Converter::dropNote(const RunItem& reference) {
    bool endnote = reference.kind == RunItemKind::EndnoteReference;
    std::string id = reference.id.value_or("");
    // An id that matches no note is passed over without a loss.
    if (notes_.count({endnote, id})) loss("note/dropped", std::string(endnote ? "endnote " : "footnote ") + id);
}

Json Converter::region(const std::vector<HeaderFooterRef>& refs,
                       const std::map<std::string, HeaderFooter, std::less<>>& parts, const char* name) {
    // Breaks still pending, from the body or from the region before, must not land on this
    // region's first block.
    dropBreaks(name);
    bool titlePage = model_.sectPr && model_.sectPr->titlePg;
    bool evenPages = model_.settings && model_.settings->evenAndOddHeaders.value_or(false);
    // While this is set, convertFieldItem reports untracked fields as static.
    inRegion_ = true;
    auto blocksOf = [&](const char* type) -> Json {
        // The first reference of a type decides and later duplicates are ignored. No reference, or
        // one whose part is not found, gives an empty list.
        for (const HeaderFooterRef& ref : refs) {
            if (ref.type != type) continue;
            auto part = parts.find(ref.rId);
            if (part == parts.end()) {
                loss("layout/region-unresolved", std::string(name) + " " + type);
                return Json::array();
            }
            return Json(convertBlocks(part->second.body));
        }
        return Json::array();
    };
    Json defaults = blocksOf("default");
    // Null says that the document does not use separate first or even pages; an empty list says
    // that it does, but with nothing on them.
    Json first = titlePage ? blocksOf("first") : Json();
    Json even = evenPages ? blocksOf("even") : Json();
    inRegion_ = false;
    auto empty = [](const Json& list) { return list.isNull() || list.asArray().empty(); };
    if (empty(defaults) && empty(first) && empty(even)) return nullptr;
    return Json::Object{{"default", defaults}, {"first", first}, {"even", even}};
}

int sectionEnds(const Block& block) {
    // A paragraph that carries w:sectPr is the last of its section. Tables and other blocks count
    // as none, and content controls add up what they hold.
    if (block.kind == BlockKind::Paragraph) return block.pPr && block.pPr->extra("w:sectPr") ? 1 : 0;
    if (block.kind != BlockKind::BlockSdt) return 0;
    int ends = 0;
    for (const Block& child : block.children) ends += sectionEnds(child);
    return ends;
}

Json Converter::page() {
    if (!model_.sectPr) return nullptr;
    const SectionProps& sect = *model_.sectPr;
    Json result;
    const auto& size = sect.pageSize;
    // Without a positive width and height the result stays null, margins included.
    if (size && size->w && size->h && *size->w > 0 && *size->h > 0) {
        // Page measures are twentieths of a point: 12240 by 15840 gives 612 by 792.
        double width = *size->w / 20, height = *size->h / 20;
        // A stated orientation stands even if the measures disagree with it. Otherwise the wider
        // side decides, and a square page is portrait.
        std::string orientation = size->orient == "portrait" || size->orient == "landscape"
                                      ? *size->orient
                                      : (width > height ? "landscape" : "portrait");
        Json margins;
        if (const auto& margin = sect.pageMargin) {
            margins = Json::object();
            const std::pair<const char*, const std::optional<double>*> sides[] = {
                {"top", &margin->top}, {"right", &margin->right}, {"bottom", &margin->bottom}, {"left", &margin->left}};
            for (const auto& [side, value] : sides) {
                // A missing or non-finite margin counts as 0. A negative one is reported and its
                // size kept: -720 gives 36 points.
                double points = *value && std::isfinite(**value) ? **value / 20 : 0;
                if (points < 0) {
                    loss("layout/margin-negative", side);
                    points = -points;
                }
                margins.set(side, points);
            }
            if (margin->gutter && *margin->gutter > 0)
                loss("layout/gutter-dropped", numberText(*margin->gutter / 20) + "pt");
        }
        result = Json::Object{{"width", width}, {"height", height}, {"orientation", orientation}, {"margins", margins}};
    }
    // sections_ grows while the body's blocks are converted, so this count is right only once the
    // body is done.
    if (sections_ > 1) loss("layout/sections-merged", std::to_string(sections_) + " sections");
    return result;
}

void Converter::addLayout(Json& document) {
    // This comes first so that breaks left after the last block are reported under "end" and not
    // under the header's name.
    dropBreaks("end");
    document.set("page", page());
    // A lasting empty list lets both branches below yield a reference, so the model's lists are
    // not copied.
    static const std::vector<HeaderFooterRef> none;
    document.set("header", region(model_.sectPr ? model_.sectPr->headerReferences : none, model_.headers, "header"));
    document.set("footer", region(model_.sectPr ? model_.sectPr->footerReferences : none, model_.footers, "footer"));
}

}  // namespace qor::ooxml::docx
