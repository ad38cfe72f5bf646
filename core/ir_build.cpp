/*
 * Turns typed arguments into IR nodes. The inline and block builders collect only the properties
 * the caller set, and `node` fills in the defaults. `nestedList` works on finished list items and
 * folds a flat, levelled sequence into a tree with a stack of open lists. `picture` attaches the
 * bytes as an escape, taking them from a `PictureBytesCache` when the caller keeps one for the
 * document.
 */
#include "core/ir_build.h"

#include <utility>

#include "core/text.h"

namespace qor::core {

namespace {

// Runs are most of a document: one record made at its final size.
Json::Object formatMembers(const RunFormat& format, std::size_t extra) {
    Json::Object props;
    // Four flags and five optional members make nine; `extra` is what the caller appends, two for
    // both `run` and `field`.
    props.reserve(9 + extra);
    props.emplace_back("bold", format.bold);
    props.emplace_back("italic", format.italic);
    props.emplace_back("strike", format.strike);
    props.emplace_back("code", format.code);
    if (format.underline) props.emplace_back("underline", *format.underline);
    if (format.size) props.emplace_back("size", *format.size);
    if (format.font) props.emplace_back("font", *format.font);
    if (format.color) props.emplace_back("color", *format.color);
    if (format.script) props.emplace_back("script", *format.script);
    return props;
}

Json::Object layoutMembers(const BlockLayout& layout) {
    Json::Object props;
    if (layout.align) props.emplace_back("align", *layout.align);
    // Left out when false, so the default of `node` applies.
    if (layout.breakBefore) props.emplace_back("breakBefore", true);
    return props;
}

}  // namespace

Json run(std::string text, const RunFormat& format, const std::string* link) {
    return run(std::move(text), format, link ? Json(*link) : Json());
}

Json run(std::string text, const RunFormat& format, const Json& sharedLink) {
    Json::Object props = formatMembers(format, 2);
    props.emplace_back("text", std::move(text));
    props.emplace_back("link", sharedLink);
    return node("run", Json(std::move(props)));
}

Json field(std::string_view name, std::string text, const RunFormat& format) {
    Json::Object props = formatMembers(format, 2);
    props.emplace_back("name", std::string(name));
    props.emplace_back("text", std::move(text));
    return node("field", Json(std::move(props)));
}

Json paragraph(Json::Array inlines, const BlockLayout& layout) {
    return node("paragraph", Json(layoutMembers(layout)), std::move(inlines));
}

Json heading(int level, Json::Array inlines, const BlockLayout& layout) {
    // `node` does not validate, so keeping `level` within 1 to 6 is up to the caller.
    Json::Object props = layoutMembers(layout);
    props.emplace_back("level", level);
    return node("heading", Json(std::move(props)), std::move(inlines));
}

Json codeBlock(std::string text, std::string info) {
    return node("codeBlock", Json::Object{{"info", std::move(info)}, {"text", std::move(text)}});
}

Json::Array& childrenOf(Json& node) {
    for (auto& [key, value] : node.mutableObject())
        if (key == "children") return value.mutableArray();
    // The second call finds the member just added, so the recursion ends there. The returned
    // reference points into `node` and holds only while its members stay as they are.
    node.set("children", Json::array());
    return childrenOf(node);
}

Json listItem(Json::Array blocks, std::optional<Task> task) {
    Json item = node("listItem", Json::object(), std::move(blocks));
    if (task)
        item.set("escapes",
                 Json::Object{{"md", Json::Object{{"task", *task == Task::Checked ? "checked" : "unchecked"}}}});
    return item;
}

// Levels on the stack rise by one from the base, so a jump opens each list in between. For levels
// 0, 2, 0 the second item opens lists at 1 and 2, with an empty item at 1 to hold the inner one;
// the third folds both back into the first item.
Json nestedList(const std::vector<LevelledItem>& items,
                const std::function<bool(const std::string& group, std::int64_t level)>& ordered) {
    struct Open {
        std::int64_t level;
        std::string group;
        Json list;
    };
    auto open = [&](std::int64_t level, const std::string& group) {
        return Open{level, group, node("list", Json::Object{{"ordered", ordered(group, level)}})};
    };
    // The smallest level is the base, not the first: with levels 2, 0 the first item sits two
    // lists deep under empty items.
    std::int64_t base = items.front().level;
    for (const LevelledItem& entry : items) base = std::min(base, entry.level);
    std::vector<Open> stack;
    stack.push_back(open(base, items.front().group));

    // Closing a sub-list puts it into the last item of the list below it.
    auto pop = [&] {
        Json done = std::move(stack.back().list);
        stack.pop_back();
        // An item exists here because the loop below adds one before it opens a list on top.
        Json& lastItem = childrenOf(stack.back().list).back();
        childrenOf(lastItem).push_back(std::move(done));
    };
    for (const LevelledItem& entry : items) {
        while (stack.size() > 1 && stack.back().level > entry.level) pop();
        // After this pop the loop below reopens the level for the new group. The outermost list is
        // never closed, so a change of group at the base level stays in one list.
        if (stack.size() > 1 && stack.back().level == entry.level && stack.back().group != entry.group) pop();
        while (stack.back().level < entry.level) {
            if (childrenOf(stack.back().list).empty()) childrenOf(stack.back().list).push_back(listItem());
            stack.push_back(open(stack.back().level + 1, entry.group));
        }
        childrenOf(stack.back().list).push_back(entry.item);
    }
    while (stack.size() > 1) pop();
    return std::move(stack.front().list);
}

std::string PictureNames::unique(std::string name) {
    // Made safe before the lookup, so names that differ only in what gets replaced still count as
    // repeats.
    name = safeFileName(name, "Picture");
    if (used_.insert(name).second) return name;
    // A candidate another picture already took is skipped: with "a" and "a (2)" used, the next "a"
    // becomes "a (3)".
    for (int n = 2;; ++n) {
        std::string candidate = name + " (" + std::to_string(n) + ")";
        if (used_.insert(candidate).second) return candidate;
    }
}

Json PictureBytesCache::binaryOf(const std::shared_ptr<const std::vector<std::uint8_t>>& bytes) {
    // The buffer is kept alive with its entry, so its address cannot be reused.
    auto [entry, added] = made_.try_emplace(bytes.get());
    if (added) entry->second = {bytes, Json::binary(*bytes)};
    return entry->second.second;
}

Json picture(std::string name, std::string alt, std::string_view source, const PictureBytes& data,
             PictureBytesCache* cache) {
    Json image = node("image", Json::Object{{"name", std::move(name)}, {"alt", std::move(alt)}});
    // Tests the pointer, not the size: an empty buffer still gets its escape.
    if (data.bytes) {
        Json contentType = data.contentType ? Json(*data.contentType) : Json();
        Json bytes = cache ? cache->binaryOf(data.bytes) : Json::binary(*data.bytes);
        image.set("escapes", Json::Object{{std::string(source), Json::Object{{"bytes", std::move(bytes)},
                                                                              {"contentType", contentType}}}});
    }
    return image;
}

}  // namespace qor::core
