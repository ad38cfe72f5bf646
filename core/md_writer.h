// The Markdown writer: one IR document and a source description in, the
// Markdown text with its front matter, anchors, losses and assets out.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/ir.h"

namespace qor::core {

struct Anchor {
    int level = 1;
    std::string anchor;
};

struct Asset {
    std::string kind = "image";
    std::string name;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // null when unknown
};

struct MarkdownResult {
    std::string markdown;
    std::vector<Anchor> anchors;
    bool lossy = false;
    std::vector<Loss> losses;
    std::vector<Asset> assets;
};

// Default and upper bound of the Markdown's size: 256 MiB.
inline constexpr std::int64_t kDefaultOutputBudget = 268435456;

// Writes a document's top-level blocks as they come, so that a converter can
// hand each one on once it is final and the whole IR need never be held.
// The text is the one irToMd writes of the document with those blocks.
class MarkdownStream {
public:
    // Fails as irToMd on bad options.
    explicit MarkdownStream(const Json& opts = Json::object());
    MarkdownStream(MarkdownStream&&) noexcept;
    MarkdownStream& operator=(MarkdownStream&&) noexcept;
    ~MarkdownStream();

    // One block, or several in a row (their memory is then asked for ahead).
    // Fails with "radoz: output too large" as soon as the text written
    // passes the budget, unless it truncates.
    void add(const Json& block);
    void add(std::span<const Json> blocks);
    // The result, once every block is added. `document` is the document
    // node for its header and footer regions (its children are not read);
    // `source` the source description. The stream is spent afterwards.
    MarkdownResult finish(const Json& document, const Json& source);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// `source` is the source description record (sourceFormat, sourceName,
// sourceBytes, sourceSha256, convertedAt, converter, converterVersion, engine,
// title, losses); `opts` the writer options (frontMatter, outputBudget).
// Fails with "radoz: bad front matter", "radoz: bad output budget" or
// "radoz: output too large".
MarkdownResult irToMd(const Json& ir, const Json& source, const Json& opts = Json::object());

// The result as a JSON record; asset bytes are left out and replaced by their
// count (`size`) unless `withBytes`.
Json toJson(const MarkdownResult& result, bool withBytes = false);

// Whether an output budget record is well formed: an object with `bytes` (an
// integer of at least 1) and optionally `overflow` ("throw" or "truncate").
bool isValidOutputBudget(const Json& budget);

}  // namespace qor::core
