/*
 * Builds the YAML block that irToMd puts in front of the Markdown body. It appends to one string
 * in a fixed order: version lines, source description, block count, anchors, losses, assets. Texts
 * pass through appendScalar, which picks bare or quoted form, and integers through appendNumber.
 * The result must already hold its final losses, anchors and assets, because they are read here as
 * they stand.
 */
#include "core/md_front_matter.h"

#include <charconv>
#include <string_view>
#include <unordered_map>

#include "core/text.h"

namespace qor::core {

namespace {

// Blanks are not in the set, so "a/b.txt" stays bare while "my file" gets quotes.
bool isBareChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '/' || c == ':' || c == '+' || c == '-';
}

// A text scalar: bare when it is plain, else quoted as JSON quotes it;
// printable ASCII without quotes or backslashes (most texts) needs no
// escapes and is copied between the quotes as it is.
void appendScalar(std::string& out, std::string_view text) {
    // An empty text starts as not bare and comes out as "", so the key still has a visible string
    // value.
    bool bare = !text.empty();
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Nothing has been appended to the output yet when this is met, however late in the text,
        // so quoteJson can take the whole text from its start.
        if (byte < 0x20 || byte >= 0x80 || c == '"' || c == '\\') {
            out += fw::quoteJson(text);
            return;
        }
        bare = bare && isBareChar(c);
    }
    if (bare) {
        out += text;
        return;
    }
    out += '"';
    out += text;
    out += '"';
}

// Any value: numbers, booleans and null as JSON writes them; other
// non-strings as their JSON text, quoted.
void appendValue(std::string& out, const Json& value) {
    if (value.isString()) appendScalar(out, value.asString());
    else if (value.isNumber() || value.isBool() || value.isNull()) out += fw::writeJson(value);
    else out += fw::quoteJson(fw::writeJson(value));
}

template <class Integer>
void appendNumber(std::string& out, Integer n) {
    // The longest 64-bit values take 20 characters, a sign included, so 24 are enough and the
    // conversion result needs no check.
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

// A null count leaves the count field out; the full form passes null, the compact form a pointer.
void appendLoss(std::string& out, const Loss& loss, const std::size_t* count) {
    out += "  - { code: ";
    appendScalar(out, loss.code);
    out += ", detail: ";
    appendScalar(out, loss.detail);
    if (count) {
        out += ", count: ";
        appendNumber(out, *count);
    }
    out += " }\n";
}

// Each distinct loss once, in order of first appearance, with its count.
void appendGroupedLosses(std::string& out, const std::vector<Loss>& losses) {
    // Hash and equality look through the pointers. Hashing the addresses instead would put two
    // equal losses stored at different places into separate groups.
    struct LossHash {
        std::size_t operator()(const Loss* loss) const {
            return std::hash<std::string_view>()(loss->code) * 31 + std::hash<std::string_view>()(loss->detail);
        }
    };
    struct LossEqual {
        bool operator()(const Loss* a, const Loss* b) const { return *a == *b; }
    };
    std::vector<std::pair<const Loss*, std::size_t>> groups;
    std::unordered_map<const Loss*, std::size_t, LossHash, LossEqual> groupOf;
    for (const Loss& loss : losses) {
        // The stored value is the index the new group is about to get, taken before the vector
        // grows. Losses A, B, A map to 0, 1, 0 and give A count 2 and B count 1.
        auto [it, fresh] = groupOf.try_emplace(&loss, groups.size());
        if (fresh) groups.emplace_back(&loss, 0);
        ++groups[it->second].second;
    }
    for (const auto& [loss, count] : groups) appendLoss(out, *loss, &count);
}

// Room for the usual lines: a loss line is its texts and some 30 characters.
std::size_t estimatedSize(const MarkdownResult& result) {
    // Only a reservation: a low estimate costs a reallocation, not correctness.
    std::size_t size = 1024;
    for (const Loss& loss : result.losses) size += loss.code.size() + loss.detail.size() + 40;
    for (const Anchor& anchor : result.anchors) size += anchor.anchor.size() + 40;
    for (const Asset& asset : result.assets) size += asset.kind.size() + asset.name.size() + 40;
    return size;
}

}  // namespace

std::string frontMatter(const Json& source, std::size_t blocks, const MarkdownResult& result, bool compact) {
    std::string out;
    out.reserve(estimatedSize(result));
    out += "---\nprofile: v1\nir: ";
    out += IR_VERSION;
    out += '\n';
    // This list fixes both which source keys are written and their order; an absent key gives no
    // line.
    for (std::string_view key : {"sourceFormat", "sourceName", "sourceBytes", "sourceSha256", "convertedAt", "converter",
                                 "converterVersion", "engine"}) {
        const Json* value = source.find(key);
        if (!value) continue;
        out += key;
        out += ": ";
        appendValue(out, *value);
        out += '\n';
        // The title goes right after the source name and depends on that key being present. A
        // title that is not a string, or is blank once trimmed, is left out.
        if (key == "sourceName") {
            const Json& title = source["title"];
            const std::string_view trimmed = title.isString() ? trimWhite(title.asString()) : std::string_view();
            if (!trimmed.empty()) {
                out += "title: ";
                appendScalar(out, trimmed);
                out += '\n';
            }
        }
    }
    out += "blocks: ";
    appendNumber(out, blocks);
    out += '\n';
    if (!result.anchors.empty()) {
        out += "anchors:\n";
        for (const Anchor& a : result.anchors) {
            out += "  - { level: ";
            appendNumber(out, a.level);
            out += ", anchor: ";
            appendScalar(out, a.anchor);
            out += " }\n";
        }
    }
    // The flag is written in both cases, the list of losses only under true.
    out += result.lossy ? "lossy: true\n" : "lossy: false\n";
    if (result.lossy) {
        out += "losses:\n";
        if (compact) {
            appendGroupedLosses(out, result.losses);
        } else {
            for (const Loss& loss : result.losses) appendLoss(out, loss, nullptr);
        }
    }
    if (!result.assets.empty()) {
        out += "assets:\n";
        for (const Asset& asset : result.assets) {
            out += "  - { kind: ";
            appendScalar(out, asset.kind);
            out += ", name: ";
            appendScalar(out, asset.name);
            out += " }\n";
        }
    }
    // Ends with a line feed so that the body can follow directly.
    out += "---\n";
    return out;
}

}  // namespace qor::core
