/*
 * Turns slides into one flat list of document nodes plus a list of what was lost. odpToIr lets
 * convertSlide append to both lists slide by slide, so their order follows the deck. A slide
 * yields its heading, then one paragraph per non-empty body text, then its notes as a quote if
 * asked for.
 */
#include "odf/odp_to_ir.h"

#include "core/ir_build.h"
#include "core/text.h"

namespace qor::odf {

namespace {

using core::Loss;
using fw::Json;

// The non-empty texts joined with one blank, trimmed.
std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& text : texts) {
        if (text.empty()) continue;
        if (!out.empty()) out += ' ';
        out += text;
    }
    return std::string(core::trimWhite(out));
}

void convertSlide(const Slide& slide, const OdpConvertOptions& options, Json::Array& blocks, std::vector<Loss>& losses) {
    std::optional<std::string> title;
    Json::Array body;
    bool titleTaken = false;  // later title frames count as body frames
    for (const SlideFrame& frame : slide.frames) {
        switch (frame.kind) {
            case SlideFrame::Kind::Image: losses.push_back({"slides/media-dropped", "image"}); continue;
            case SlideFrame::Kind::Object: losses.push_back({"slides/media-dropped", "object"}); continue;
            case SlideFrame::Kind::None: continue;
            case SlideFrame::Kind::TextBox: break;
        }
        if (frame.title && !titleTaken) {
            // The title slot is used up even when the text turns out blank: the slide is then
            // untitled, and a second title box goes to the body.
            titleTaken = true;
            std::string text = joined(frame.texts);
            if (!text.empty()) title = std::move(text);
            continue;
        }
        for (const std::string& text : frame.texts)
            if (!text.empty()) body.push_back(core::paragraph({core::run(text)}));
    }
    // The body is held back until here so that the heading comes first even if the title frame
    // follows other frames on the page.
    if (title)
        blocks.push_back(core::heading(2, {core::run(std::move(*title))}));
    else
        losses.push_back({"slides/untitled", ""});
    for (Json& paragraph : body) blocks.push_back(std::move(paragraph));
    const std::string notes = slide.notes ? joined(*slide.notes) : std::string();
    // Blank notes count as no notes, so leaving them out is not reported as a loss.
    if (notes.empty()) return;
    if (options.includeNotes)
        blocks.push_back(core::node("blockquote", Json::object(), {core::paragraph({core::run(notes)})}));
    else
        losses.push_back({"slides/notes-omitted", ""});
}

}  // namespace

OdpConvertOptions OdpConvertOptions::fromJson(const Json& options) {
    OdpConvertOptions parsed;
    // Options that are not an object, a missing key and null all keep the default; a number or a
    // string throws.
    if (const Json* notes = options.isObject() ? options.find("includeNotes") : nullptr; notes && !notes->isNull()) {
        if (!notes->isBool()) throw fw::Error("radoz: bad include notes");
        parsed.includeNotes = notes->asBool();
    }
    return parsed;
}

core::Conversion odpToIr(const PresentationDocument& document, const OdpConvertOptions& options) {
    Json::Array blocks;
    std::vector<Loss> losses;
    for (const Slide& slide : document.slides) convertSlide(slide, options, blocks, losses);
    return {core::doc(std::move(blocks)), std::move(losses)};
}

}  // namespace qor::odf
