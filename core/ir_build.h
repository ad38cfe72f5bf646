// Typed builders of IR nodes, shared by every converter: a member the IR does
// not know does not compile, and each node gets exactly the members of its
// kind in their canonical order (through `node`).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/ir.h"

namespace qor::core {

// The formatting of a run or a field; unset members take the IR's defaults.
struct RunFormat {
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool code = false;
    std::optional<bool> underline;
    std::optional<double> size;         // points, above 0
    std::optional<std::string> font;    // family name, not empty
    std::optional<std::string> color;   // "#" and six lower-case hex digits
    std::optional<std::string> script;  // "super" or "sub"
};

// A `run`; `link` is its target, none for plain text.
Json run(std::string text, const RunFormat& format = {}, const std::string* link = nullptr);
// A `run` of a link whose target, a string made once, all its runs share: a
// long address linked from many runs is then kept once.
Json run(std::string text, const RunFormat& format, const Json& sharedLink);
// A `field`: `name` "page" or "pages", `text` the value the source showed.
Json field(std::string_view name, std::string text, const RunFormat& format = {});

// Where a block stands on the page; unset members take the IR's defaults.
struct BlockLayout {
    std::optional<std::string> align;  // "start", "center", "end", "justify"
    bool breakBefore = false;
};

Json paragraph(Json::Array inlines, const BlockLayout& layout = {});
// `level` 1 to 6.
Json heading(int level, Json::Array inlines, const BlockLayout& layout = {});
Json codeBlock(std::string text, std::string info = {});

// The children of a container node, made empty when it has none.
Json::Array& childrenOf(Json& node);

enum class Task { Unchecked, Checked };
// A `listItem` of the given blocks, marked as a task item when `task` is set.
Json listItem(Json::Array blocks = {}, std::optional<Task> task = std::nullopt);

// Items met one after the other with their nesting level, nested into lists:
// a deeper item opens a list inside the previous item (an empty item stands
// in when there is none), a shallower one closes lists, and at the same level
// an item of another `group` closes the list of its predecessor first.
struct LevelledItem {
    std::int64_t level;
    std::string group;  // which source list the item belongs to
    Json item;          // a listItem
};
// `ordered(group, level)` tells whether a list opened for `group` at `level`
// is numbered. Returns the outermost list (at the smallest level); `items`
// must not be empty.
Json nestedList(const std::vector<LevelledItem>& items,
                const std::function<bool(const std::string& group, std::int64_t level)>& ordered);

// Picture names made safe as file names (they name the files of bundles)
// and unique within one document: a repeated name gets " (2)", " (3)", ...
// appended.
class PictureNames {
public:
    std::string unique(std::string name);

private:
    std::set<std::string> used_;
};

// An `image` whose bytes travel in `escapes.{source}` (source one of
// PICTURE_SOURCES of ir.h); without bytes, the image carries no escapes.
struct PictureBytes {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::optional<std::string> contentType;
};
// The IR values of picture bytes, made once per buffer: a picture a document
// shows a thousand times is held once, however many images name it.
class PictureBytesCache {
public:
    Json binaryOf(const std::shared_ptr<const std::vector<std::uint8_t>>& bytes);

private:
    std::map<const std::vector<std::uint8_t>*, std::pair<std::shared_ptr<const std::vector<std::uint8_t>>, Json>> made_;
};
Json picture(std::string name, std::string alt, std::string_view source, const PictureBytes& data,
             PictureBytesCache* cache = nullptr);

}  // namespace qor::core
