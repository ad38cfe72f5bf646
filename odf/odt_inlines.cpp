/*
 * Flattens a paragraph's tree of runs into one array of IR nodes in reading order. The passes
 * recurse: a span hands its merged format down, a link hands down a pointer to its target, and the
 * leaves turn both into text runs. Notes go back through the block pass, and frames become
 * pictures or, within a span, plain text. Whatever is lost on the way is recorded under a loss
 * code, and picture names stay unique across the whole conversion because they share one register.
 */
#include "core/ir_build.h"
#include "odf/odf_names.h"
#include "odf/odt_converter.h"

namespace qor::odf {

namespace {

bool isPicture(std::string_view name) { return name == "draw:frame" || name == "draw:image"; }

// Flags only add up: italic inside a bold span gives bold italic, and an inner span that is not
// bold cannot switch the outer bold off.
core::RunFormat with(core::RunFormat format, const Run& span) {
    format.bold = format.bold || span.bold;
    format.italic = format.italic || span.italic;
    format.strike = format.strike || span.strike;
    format.code = format.code || span.monospace;
    return format;
}

// "Pictures/a.png" gives "a.png"; a path without a slash comes back whole, and one ending in a
// slash gives "".
std::string lastSegment(std::string_view path) {
    auto slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

// The extras come after the runs and yield losses only, so their text does not reach the output,
// unlike a link's extras, which are flattened.
Json::Array OdtConverter::inlines(const Block& paragraph) {
    Json::Array out;
    convertRuns(paragraph.runs, {}, nullptr, false, out);
    for (const Node* extra : paragraph.extras) dropExtra(*extra);
    return out;
}

void OdtConverter::dropExtra(const Node& element) {
    std::string name(element.name());
    loss(isPicture(name) ? "image/unresolved" : "inline/dropped", name);
}

void OdtConverter::convertRuns(const std::vector<Run>& runs, const core::RunFormat& format, const std::string* link,
                               bool inSpan, Json::Array& out) {
    for (const Run& run : runs) {
        switch (run.kind) {
        case RunKind::Text:
            if (!run.text.empty()) out.push_back(core::run(run.text, format, link));
            break;
        case RunKind::Span: convertSpan(run, format, link, out); break;
        case RunKind::Space:
            out.push_back(core::run(std::string(static_cast<std::size_t>(run.count), ' '), format, link));
            break;
        case RunKind::Tab: out.push_back(core::run("\t", format, link)); break;
        case RunKind::LineBreak: out.push_back(core::run("\n", format, link)); break;
        case RunKind::Link: convertLink(run, format, inSpan, out); break;
        case RunKind::Frame: convertFrame(*run.frame, link, inSpan, out); break;
        case RunKind::Note: {
            const Note& note = *run.note;
            // A missing or empty label becomes a null mark, so the note node has the same keys
            // either way.
            Json mark = note.label && !note.label->empty() ? Json(*note.label) : Json();
            // The note's body is converted as if outside a list, even when its paragraph sits in
            // one.
            out.push_back(core::node("note", Json::Object{{"class", note.endnote ? "endnote" : "footnote"}, {"mark", mark}},
                                     convertBlocks(note.body, false)));
            // The note node has no place for a link target, so a note inside a link costs a loss;
            // the note itself is kept.
            if (link) loss("inline/dropped", "link-target");
            break;
        }
        case RunKind::Element: flatten(*run.element, format, link, out); break;
        }
    }
}

// The loss concerns formatting only, the text is kept in either case. A span with neither flags
// nor a style name is reported as "(unnamed)".
void OdtConverter::convertSpan(const Run& span, const core::RunFormat& inherited, const std::string* link,
                               Json::Array& out) {
    // A style that sets weight, posture or strike-through the resolver could
    // not turn into flags is worth a word; colour, size or font are not.
    if (!span.anyFlag() && (!span.styleName || !formatTest_.passes(*span.styleName)))
        loss("run/format-unresolved", span.styleName.value_or("(unnamed)"));
    core::RunFormat format = with(inherited, span);
    // Passing true for inSpan lets a frame nested at any depth below keep its text. A span without
    // runs of its own carries its content in `text`.
    if (span.hasRuns) convertRuns(span.runs, format, link, true, out);
    else if (!span.text.empty()) out.push_back(core::run(span.text, format, link));
}

// An empty target costs the link but not its words: they are written as unlinked runs. `target`
// points into the run being converted, so it must not be kept beyond this call. A link nested in
// another replaces the outer target.
void OdtConverter::convertLink(const Run& link, const core::RunFormat& format, bool inSpan, Json::Array& out) {
    const std::string& href = link.text;
    if (href.empty()) loss("link/target-missing", "text:a");
    const std::string* target = href.empty() ? nullptr : &href;
    convertRuns(link.runs, format, target, inSpan, out);
    for (const Node* extra : link.extras) flatten(*extra, format, target, out);
}

// A frame with no child, or with only a title or description, still becomes a picture, but with an
// empty path and hence no bytes. Other frames cost a loss.
void OdtConverter::convertFrame(const Frame& frame, const std::string* link, bool inSpan, Json::Array& out) {
    bool describedOnly = frame.kind == Frame::ChildKind::None;
    for (const Node* extra : frame.extras)
        describedOnly = describedOnly && (isNamed(extra, "svg:title") || isNamed(extra, "svg:desc"));
    if (frame.kind == Frame::ChildKind::Image || describedOnly) {
        out.push_back(image(frame, frame.kind == Frame::ChildKind::Image ? frame.href : std::string()));
        // A picture cannot carry its link in Markdown's IR.
        if (link) loss("inline/dropped", "link-target");
        return;
    }
    loss("image/unresolved", "draw:frame");
    // Outside a span the loss is all that remains of such a frame; inside one its text goes on
    // below.
    if (!inSpan) return;
    std::string text;
    if (frame.child && frame.kind == Frame::ChildKind::TextBox) text = fw::xml::textContent(*frame.child);
    for (const Node* extra : frame.extras) text += fw::xml::textContent(*extra);
    // The empty format is deliberate in effect: text from a frame does not take on the bold or
    // italic of the span around it, but it does keep the link.
    if (!text.empty()) out.push_back(core::run(std::move(text), {}, link));
}

void OdtConverter::flatten(const Node& element, const core::RunFormat& format, const std::string* link,
                           Json::Array& out) {
    std::string name(element.name());
    std::string text = fw::xml::textContent(element);
    // A picture element is reported as unresolved even if it holds text, and that text is still
    // written.
    if (isPicture(name)) loss("image/unresolved", name);
    else loss(text.empty() ? "inline/dropped" : "inline/flattened", name);
    if (!text.empty()) out.push_back(core::run(std::move(text), format, link));
}

// A picture is looked up among the package's own parts only: a link to a
// file outside the package, or to another site, never reaches the
// filesystem or the network.
Json OdtConverter::image(const Frame& frame, const std::string& href) {
    std::string_view path = href;
    if (path.starts_with("./")) path.remove_prefix(2);
    // The frame's own name comes first, then the file name, then "image". The name is settled
    // before the bytes are looked up because both outcomes and the loss use it.
    std::string name = frame.name && !frame.name->empty() ? *frame.name : lastSegment(path);
    name = pictureNames_.unique(name.empty() ? "image" : name);
    std::string alt;
    // The outer loop runs over the wanted names, so a title wins over a description wherever each
    // stands; the description serves only when no title has text.
    for (std::string_view wanted : {"svg:title", "svg:desc"}) {
        for (const Node* extra : frame.extras)
            if (alt.empty() && isNamed(extra, wanted)) alt = fw::xml::textContent(*extra);
        if (!alt.empty()) break;
    }
    const Bytes* bytes = path.empty() ? nullptr : document_.package().part(path);
    if (!bytes) {
        loss("image/bytes-unavailable", name);
        return core::picture(std::move(name), std::move(alt), "odt", {});
    }
    // The picture gets its own Bytes object, so it does not refer back to the package. Its content
    // type stays unset unless the manifest names one.
    core::PictureBytes data{std::make_shared<const Bytes>(*bytes), std::nullopt};
    if (const ManifestEntry* entry = document_.package().manifest.find(path); entry && !entry->mediaType.empty())
        data.contentType = entry->mediaType;
    return core::picture(std::move(name), std::move(alt), "odt", data);
}

}  // namespace qor::odf
