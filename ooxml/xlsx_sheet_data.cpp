// Tags are read the way the full parser reads them (a start tag ends at the
// first ">" outside quotes, its name at the first white space, an end tag's
// name is trimmed), so that every part this scanner accepts means to both
// exactly the same.
#include "ooxml/xlsx_sheet_data.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "fw/short_text.h"
#include "fw/xml_encoding.h"

namespace qor::ooxml::xlsx {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Not the plain form: the part is read by the full parser.
struct NotPlain {};

// At most this many attributes on one tag; the parser indexes more by hash.
constexpr std::size_t kMaxAttrs = 16;

class Scanner {
public:
    Scanner(std::string_view text, const SheetNames& names, RowBuilder& rows)
        : src_(text), names_(names), rows_(rows) {}

    ScannedSheetData run() {
        std::vector<std::string_view> open;
        bool rooted = false;
        std::size_t kept = 0;  // where the text not yet copied to `rest` starts
        std::size_t pos = 0;
        while (pos < src_.size()) {
            if (src_[pos] != '<') {
                pos = nextMarkup(pos);
                continue;
            }
            const std::string_view rest = src_.substr(pos);
            if (rest.starts_with("<?")) {
                pos = past(pos + 2, "?>");
            } else if (rest.starts_with("<!--")) {
                pos = past(pos + 4, "-->");
            } else if (rest.starts_with("<!")) {
                throw NotPlain();
            } else if (rest.starts_with("</")) {
                if (open.empty()) throw NotPlain();
                pos = endTag(pos, open.back());
                open.pop_back();
            } else {
                // The parser checks these tags again when it reads the rest.
                const Tag tag = startTag(pos);
                if (open.empty() && std::exchange(rooted, true)) throw NotPlain();
                pos = tag.end;
                if (tag.selfClosing) continue;
                open.push_back(tag.name);
                if (open.size() == 2 && tag.name == names_.sheetData) {
                    out_.rest.append(src_.substr(kept, pos - kept));
                    pos = kept = rowsUntilEnd(pos);
                }
            }
        }
        if (!open.empty() || !rooted) throw NotPlain();
        out_.rest.append(src_.substr(kept));
        return std::move(out_);
    }

private:
    struct Tag {
        std::string_view name;
        std::string_view body;  // the tag between "<" and ">" or "/>"
        std::size_t end;        // just past the ">"
        bool selfClosing;
    };

    std::size_t nextMarkup(std::size_t pos) const {
        return std::min(fw::findNear(src_, '<', pos), src_.size());
    }

    // A text run inside an element is one text node.
    std::size_t skipText(std::size_t pos) {
        const std::size_t next = nextMarkup(pos);
        if (next != pos) ++out_.nodes;
        if (next + 1 >= src_.size()) throw NotPlain();
        return next;
    }

    std::size_t past(std::size_t from, std::string_view terminator) const {
        const std::size_t end = src_.find(terminator, from);
        if (end == std::string_view::npos) throw NotPlain();
        return end + terminator.size();
    }

    Tag startTag(std::size_t pos) const {
        std::size_t gt = pos + 1;
        for (; gt < src_.size() && src_[gt] != '>'; ++gt)
            if (src_[gt] == '"' || src_[gt] == '\'') {
                gt = fw::findNear(src_, src_[gt], gt + 1);
                if (gt == std::string_view::npos) throw NotPlain();
            }
        if (gt >= src_.size()) throw NotPlain();
        const bool selfClosing = gt > pos + 1 && src_[gt - 1] == '/';
        const std::string_view body = src_.substr(pos + 1, gt - pos - 1 - (selfClosing ? 1 : 0));
        std::size_t nameEnd = 0;
        while (nameEnd < body.size() && !isSpace(body[nameEnd])) ++nameEnd;
        return {body.substr(0, nameEnd), body, gt + 1, selfClosing};
    }

    // The end tag at `pos` must close `name`; returns the position past it.
    std::size_t endTag(std::size_t pos, std::string_view name) const {
        // The usual "</name>"; a name may hold a quoted ">" (the parser's
        // end tag then stops there).
        const std::size_t after = pos + 2 + name.size();
        if (after < src_.size() && src_[after] == '>' && fw::sameShort(src_.substr(pos + 2, name.size()), name) &&
            name.find('>') == std::string_view::npos)
            return after + 1;
        const std::size_t gt = fw::findNear(src_, '>', pos + 2);
        if (gt == std::string_view::npos) throw NotPlain();
        std::string_view written = src_.substr(pos + 2, gt - pos - 2);
        while (!written.empty() && isSpace(written.front())) written.remove_prefix(1);
        while (!written.empty() && isSpace(written.back())) written.remove_suffix(1);
        if (written != name) throw NotPlain();
        return gt + 1;
    }

    bool isEndTag(std::size_t pos) const { return src_[pos + 1] == '/'; }
    bool isOtherMarkup(std::size_t pos) const { return src_[pos + 1] == '!' || src_[pos + 1] == '?'; }

    // The tag's attributes into attrs_: quoted values with neither references
    // nor "<"; a repeated name keeps its first place and takes the last value.
    void attributes(const Tag& tag) {
        attrs_.clear();
        const std::string_view body = tag.body;
        std::size_t p = tag.name.size();
        while (true) {
            while (p < body.size() && isSpace(body[p])) ++p;
            if (p >= body.size()) return;
            const std::size_t nameStart = p;
            while (p < body.size() && body[p] != '=' && !isSpace(body[p])) ++p;
            const std::string_view name = body.substr(nameStart, p - nameStart);
            while (p < body.size() && isSpace(body[p])) ++p;
            if (p >= body.size() || body[p] != '=') throw NotPlain();
            ++p;
            while (p < body.size() && isSpace(body[p])) ++p;
            if (p >= body.size() || (body[p] != '"' && body[p] != '\'')) throw NotPlain();
            const std::size_t close = fw::findNear(body, body[p], p + 1);
            if (close == std::string_view::npos) throw NotPlain();
            const std::string_view value = body.substr(p + 1, close - p - 1);
            if (std::any_of(value.begin(), value.end(), [](char c) { return c == '&' || c == '<'; })) throw NotPlain();
            p = close + 1;
            if (fw::xml::Attr* same = find(name)) {
                same->value = value;
            } else {
                if (attrs_.size() == kMaxAttrs) throw NotPlain();
                attrs_.push_back({name, value});
            }
        }
    }

    fw::xml::Attr* find(std::string_view name) {
        for (fw::xml::Attr& attr : attrs_)
            if (fw::sameShort(attr.name, name)) return &attr;
        return nullptr;
    }

    std::optional<std::string_view> attr(std::string_view name) {
        const fw::xml::Attr* found = find(name);
        return found ? std::optional(found->value) : std::nullopt;
    }

    // The rows of a <sheetData> whose content starts at `pos`; returns the
    // position of its end tag.
    std::size_t rowsUntilEnd(std::size_t pos) {
        while (true) {
            pos = skipText(pos);
            if (isEndTag(pos)) {
                endTag(pos, names_.sheetData);
                return pos;
            }
            if (isOtherMarkup(pos)) throw NotPlain();
            const Tag tag = startTag(pos);
            if (!fw::sameShort(tag.name, names_.row)) throw NotPlain();
            pos = row(tag);
        }
    }

    // The next child element of `parent`, whose content goes on at `pos`;
    // none once the parent's end tag is read, with `pos` past it.
    std::optional<Tag> nextChild(std::size_t& pos, const Tag& parent) {
        if (parent.selfClosing) return std::nullopt;
        pos = skipText(pos);
        if (isEndTag(pos)) {
            pos = endTag(pos, parent.name);
            return std::nullopt;
        }
        if (isOtherMarkup(pos)) throw NotPlain();
        return startTag(pos);
    }

    std::size_t row(const Tag& tag) {
        attributes(tag);
        ++out_.nodes;
        // The row before is the best guess of this one's width.
        rows_.beginRow(attr("r"), previousWidth_);
        std::size_t pos = tag.end;
        while (const std::optional<Tag> child = nextChild(pos, tag)) {
            if (!fw::sameShort(child->name, names_.c)) throw NotPlain();
            pos = cell(*child);
        }
        previousWidth_ = rows_.endRow();
        return pos;
    }

    std::size_t cell(const Tag& tag) {
        attributes(tag);
        ++out_.nodes;
        const std::optional<std::string_view> r = attr("r");
        Cell cell = rows_.beginCell(attr("t"), attr("s"));
        std::optional<std::string_view> value;
        std::string_view inlineText;
        bool inlineSeen = false;
        std::size_t pos = tag.end;
        while (const std::optional<Tag> found = nextChild(pos, tag)) {
            const Tag& child = *found;
            attributes(child);
            if (fw::sameShort(child.name, names_.v)) {
                std::string_view text;
                pos = plainText(child, value ? ignored_ : valueScratch_, text);
                if (!value) value = text;
            } else if (fw::sameShort(child.name, names_.f)) {
                std::string_view text;
                pos = plainText(child, formulaScratch_, text);
                rows_.formula(text, attrs_, cell);
            } else if (fw::sameShort(child.name, names_.is)) {
                pos = inlineString(child, inlineSeen ? ignored_ : inlineScratch_, inlineSeen ? ignoredView_ : inlineText);
                inlineSeen = true;
            } else {
                throw NotPlain();
            }
        }
        rows_.endCell(cell, value, inlineText, r);
        return pos;
    }

    // An <is>: the text of its first <t>, if any, into `text`.
    std::size_t inlineString(const Tag& tag, std::string& scratch, std::string_view& text) {
        ++out_.nodes;
        std::size_t pos = tag.end;
        bool first = true;
        while (const std::optional<Tag> child = nextChild(pos, tag)) {
            attributes(*child);
            if (!fw::sameShort(child->name, names_.t)) throw NotPlain();
            pos = plainText(*child, first ? scratch : ignored_, first ? text : ignoredView_);
            first = false;
        }
        return pos;
    }

    // An element holding text alone; its references expanded into `scratch`
    // when it has any.
    std::size_t plainText(const Tag& tag, std::string& scratch, std::string_view& text) {
        ++out_.nodes;
        text = {};
        if (tag.selfClosing) return tag.end;
        const std::size_t lt = skipText(tag.end);
        if (!isEndTag(lt)) throw NotPlain();
        const std::size_t end = endTag(lt, tag.name);
        text = src_.substr(tag.end, lt - tag.end);
        if (fw::findNear(text, '&', 0) != std::string_view::npos) {
            scratch = fw::xml::decodeEntities(text);
            text = scratch;
        }
        return end;
    }

    std::string_view src_;
    const SheetNames& names_;
    RowBuilder& rows_;
    ScannedSheetData out_;
    std::vector<fw::xml::Attr> attrs_;
    std::size_t previousWidth_ = 0;
    std::string valueScratch_, formulaScratch_, inlineScratch_, ignored_;
    std::string_view ignoredView_;
};

}  // namespace

std::optional<ScannedSheetData> scanSheetData(std::string_view text, const SheetNames& names, RowBuilder& rows) {
    // What the parser would read: the text after a byte-order mark, as long
    // as it needs no transcoding.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    try {
        if (fw::xml::transcodeToUtf8(text)) return std::nullopt;
    } catch (const fw::XmlParseError&) {
        return std::nullopt;
    }
    try {
        return Scanner(text, names, rows).run();
    } catch (const NotPlain&) {
        return std::nullopt;
    }
}

}  // namespace qor::ooxml::xlsx
