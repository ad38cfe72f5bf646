#include "core/ir.h"
#include "odf/odf_names.h"
#include "odf/odt_converter.h"

namespace qor::odf {

namespace {

bool isPicture(std::string_view name) { return name == "draw:frame" || name == "draw:image"; }

Json textRun(std::string text, const RunFlags& flags) {
    return core::node("run", Json::Object{{"text", std::move(text)},
                                          {"bold", flags.bold},
                                          {"italic", flags.italic},
                                          {"strike", flags.strike},
                                          {"code", flags.code}});
}

RunFlags with(RunFlags flags, const Run& span) {
    flags.bold = flags.bold || span.bold;
    flags.italic = flags.italic || span.italic;
    flags.strike = flags.strike || span.strike;
    flags.code = flags.code || span.monospace;
    return flags;
}

std::string lastSegment(std::string_view path) {
    auto slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

Json::Array OdtConverter::inlines(const Block& paragraph) {
    Json::Array out;
    convertRuns(paragraph.runs, {}, false, out);
    for (const Node* extra : paragraph.extras) dropExtra(*extra);
    return out;
}

void OdtConverter::dropExtra(const Node& element) {
    std::string name(element.name());
    loss(isPicture(name) ? "image/unresolved" : "inline/dropped", name);
}

void OdtConverter::convertRuns(const std::vector<Run>& runs, const RunFlags& flags, bool inSpan, Json::Array& out) {
    for (const Run& run : runs) {
        switch (run.kind) {
        case RunKind::Text:
            if (!run.text.empty()) out.push_back(textRun(run.text, flags));
            break;
        case RunKind::Span: convertSpan(run, flags, out); break;
        case RunKind::Space: out.push_back(textRun(std::string(static_cast<std::size_t>(run.count), ' '), flags)); break;
        case RunKind::Tab: out.push_back(textRun("\t", flags)); break;
        case RunKind::LineBreak: out.push_back(textRun("\n", flags)); break;
        case RunKind::Link: convertLink(run, flags, inSpan, out); break;
        case RunKind::Frame: convertFrame(*run.frame, inSpan, out); break;
        case RunKind::Note: {
            const Note& note = *run.note;
            Json mark = note.label && !note.label->empty() ? Json(*note.label) : Json();
            out.push_back(core::node("note", Json::Object{{"class", note.endnote ? "endnote" : "footnote"}, {"mark", mark}},
                                     convertBlocks(note.body, false)));
            break;
        }
        case RunKind::Element: flatten(*run.element, flags, out); break;
        }
    }
}

void OdtConverter::convertSpan(const Run& span, const RunFlags& inherited, Json::Array& out) {
    // A style that sets weight, posture or strike-through the resolver could
    // not turn into flags is worth a word; colour, size or font are not.
    if (!span.anyFlag() && (!span.styleName || !formatTest_.passes(*span.styleName)))
        loss("run/format-unresolved", span.styleName.value_or("(unnamed)"));
    RunFlags flags = with(inherited, span);
    if (span.hasRuns) convertRuns(span.runs, flags, true, out);
    else if (!span.text.empty()) out.push_back(textRun(span.text, flags));
}

void OdtConverter::convertLink(const Run& link, const RunFlags& flags, bool inSpan, Json::Array& out) {
    const std::string& href = link.text;
    if (href.empty()) loss("link/target-missing", "text:a");
    Json::Array inner;
    convertRuns(link.runs, flags, inSpan, inner);
    for (const Node* extra : link.extras) flatten(*extra, flags, inner);
    for (Json& node : inner) {
        if (!href.empty()) {
            if (node["kind"] == Json("run")) node.set("link", href);
            else loss("inline/dropped", "link-target");
        }
        out.push_back(std::move(node));
    }
}

void OdtConverter::convertFrame(const Frame& frame, bool inSpan, Json::Array& out) {
    if (frame.kind == Frame::ChildKind::Image) {
        out.push_back(image(frame, frame.href));
        return;
    }
    bool describedOnly = frame.kind == Frame::ChildKind::None;
    for (const Node* extra : frame.extras)
        describedOnly = describedOnly && (isNamed(extra, "svg:title") || isNamed(extra, "svg:desc"));
    if (describedOnly) {
        out.push_back(image(frame, {}));
        return;
    }
    loss("image/unresolved", "draw:frame");
    if (!inSpan) return;
    std::string text;
    if (frame.child && frame.kind == Frame::ChildKind::TextBox) text = fw::xml::textContent(*frame.child);
    for (const Node* extra : frame.extras) text += fw::xml::textContent(*extra);
    if (!text.empty()) out.push_back(textRun(std::move(text), {}));
}

void OdtConverter::flatten(const Node& element, const RunFlags& flags, Json::Array& out) {
    std::string name(element.name());
    std::string text = fw::xml::textContent(element);
    if (isPicture(name)) loss("image/unresolved", name);
    else loss(text.empty() ? "inline/dropped" : "inline/flattened", name);
    if (!text.empty()) out.push_back(textRun(std::move(text), flags));
}

std::string OdtConverter::uniqueName(std::string name) {
    if (usedNames_.insert(name).second) return name;
    for (int n = 2;; ++n) {
        std::string candidate = name + " (" + std::to_string(n) + ")";
        if (usedNames_.insert(candidate).second) return candidate;
    }
}

// A picture is looked up among the package's own parts only: a link to a
// file outside the package, or to another site, never reaches the
// filesystem or the network.
Json OdtConverter::image(const Frame& frame, const std::string& href) {
    std::string_view path = href;
    if (path.starts_with("./")) path.remove_prefix(2);
    std::string name = frame.name && !frame.name->empty() ? *frame.name : lastSegment(path);
    name = uniqueName(name.empty() ? "image" : name);
    std::string alt;
    for (std::string_view wanted : {"svg:title", "svg:desc"}) {
        for (const Node* extra : frame.extras)
            if (alt.empty() && isNamed(extra, wanted)) alt = fw::xml::textContent(*extra);
        if (!alt.empty()) break;
    }
    Json node = core::node("image", Json::Object{{"name", name}, {"alt", alt}});
    const Bytes* bytes = path.empty() ? nullptr : document_.package().part(path);
    if (!bytes) {
        loss("image/bytes-unavailable", name);
        return node;
    }
    const ManifestEntry* entry = document_.package().manifest.find(path);
    Json contentType = entry && !entry->mediaType.empty() ? Json(entry->mediaType) : Json();
    node.set("escapes", Json::Object{{"odt", Json::Object{{"bytes", Json::binary(*bytes)}, {"contentType", contentType}}}});
    return node;
}

}  // namespace qor::odf
