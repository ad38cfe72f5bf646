// The front matter extension: a "---", "+++" or ";;;" fenced block at the very
// start of a text is cut off before parsing and kept in the document's data.
#include "md/md.h"

namespace qor::md {

namespace {

// Carriage returns count as trailing white here, so a fence line from a CRLF text, "---\r", still
// compares equal to "---".
std::string_view trimTrailingWhite(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

class FrontMatterExtension : public Extension {
public:
    std::string name() const override { return "frontmatter"; }
    void install(Md& md) override {
        // The replacement wraps the previous parse function and hands it the text after the
        // closing fence, or the whole text when there is no front matter. The "frontmatter" key is
        // added in both cases, with a default-constructed value when nothing was split off.
        md.replaceParse([](std::string_view text, const ParseFn& previous) {
            const auto split = splitFrontMatter(text);
            NodePtr document = previous(split ? text.substr(split->second) : text);
            fw::Json frontmatter;
            if (split) frontmatter = fw::Json(fw::Json::Object{{"lang", split->first.lang}, {"content", split->first.content}});
            document->editExtra().data.mutableObject().emplace_back("frontmatter", std::move(frontmatter));
            return document;
        });
    }
};

}  // namespace

// The offset in the result counts from the start of `text`, byte order mark included, and points
// past the closing fence line. For "---\na: 1\n---\n" the content is "a: 1" and the offset 13.
std::optional<std::pair<FrontMatter, std::size_t>> splitFrontMatter(std::string_view text) {
    // Seven bytes is the shortest possible block, "---\n---".
    if (text.size() < 7) return std::nullopt;
    std::size_t pos = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    const auto lineAt = [&](std::size_t start, std::size_t& next) {
        std::size_t end = text.find('\n', start);
        next = end == std::string_view::npos ? text.size() : end + 1;
        return text.substr(start, (end == std::string_view::npos ? text.size() : end) - start);
    };
    std::size_t next;
    const std::string_view fence = trimTrailingWhite(lineAt(pos, next));
    const char* lang = fence == "---" ? "yaml" : fence == "+++" ? "toml" : fence == ";;;" ? "json" : nullptr;
    if (!lang) return std::nullopt;
    const std::size_t contentStart = next;
    for (std::size_t start = contentStart; start < text.size(); start = next) {
        const std::string_view line = lineAt(start, next);
        // The closing fence must repeat the opening one and be followed by nothing but blanks, so
        // "----" or "--- x" is content.
        if (line.starts_with(fence)) {
            const std::string_view rest = trimTrailingWhite(line.substr(fence.size()));
            if (rest.find_first_not_of(" \t") == std::string_view::npos) {
                std::string content(text.substr(contentStart, start - contentStart));
                if (!content.empty() && content.back() == '\n') content.pop_back();
                if (!content.empty() && content.back() == '\r') content.pop_back();
                return std::make_pair(FrontMatter{lang, std::move(content)}, next);
            }
        }
    }
    // A fence that is not closed is no front matter, and the text stays whole.
    return std::nullopt;
}

ExtensionPtr frontMatterExtension() { return std::make_shared<FrontMatterExtension>(); }

}  // namespace qor::md
