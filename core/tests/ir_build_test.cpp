// The IR builders make valid nodes with the kind's members in order, nest
// items by level, mark task items and keep picture names unique.
#include "core/ir_build.h"

#include <gtest/gtest.h>

namespace {

using namespace qor::core;

std::string text(const Json& node) { return qor::fw::writeJson(node); }

const Json& child(const Json& node, std::size_t index) { return node["children"].asArray()[index]; }

Json item(std::string_view words) { return listItem({paragraph({run(std::string(words))})}); }

// The list as "(" items ")" with "*" for bullets and "#" for numbers, each
// item its words followed by its nested lists.
std::string shape(const Json& list) {
    std::string out = list["ordered"].asBool() ? "#(" : "*(";
    for (const Json& entry : list["children"].asArray()) {
        out += "[";
        for (const Json& block : entry["children"].asArray())
            out += block["kind"].asString() == "list" ? shape(block) : child(block, 0)["text"].asString();
        out += "]";
    }
    return out + ")";
}

TEST(IrBuild, NodesAreValidAndCanonical) {
    RunFormat format{.bold = true, .underline = true, .size = 11.5, .color = "#ff0000", .script = "super"};
    std::string link = "https://example.com";
    Json document = doc({heading(2, {run("Title", format)}),
                         paragraph({run("see", {}, &link), field("pages", "12", format)}, {.align = "center"}),
                         codeBlock("x = 1", "py"),
                         paragraph({picture("chart", "a chart", "odt", {})})});
    EXPECT_TRUE(validate(document).ok);
    EXPECT_EQ(text(child(child(document, 0), 0)),
              R"({"kind":"run","text":"Title","bold":true,"italic":false,"strike":false,"code":false,)"
              R"("link":null,"size":11.5,"font":null,"color":"#ff0000","underline":true,"script":"super"})");
    EXPECT_EQ(child(document, 1)["align"].asString(), "center");
    EXPECT_EQ(child(child(document, 1), 0)["link"].asString(), link);
}

TEST(IrBuild, ItemsNestByLevelAndGroup) {
    auto numbered = [](const std::string& group, std::int64_t level) { return group == "n" && level > 0; };
    struct Case {
        std::vector<std::pair<std::int64_t, std::string>> items;  // level, group
        std::string expected;
    };
    const Case cases[] = {
        {{{0, "b"}, {0, "b"}}, "*([0][1])"},
        {{{0, "b"}, {1, "n"}, {1, "n"}, {0, "b"}}, "*([0#([1][2])][3])"},
        // Two levels deeper at once: an empty item holds the skipped level.
        {{{0, "b"}, {2, "n"}}, "*([0#([#([1])])])"},
        // A deeper first item: the list starts at the smallest level, an
        // empty item holding the deeper one.
        {{{1, "b"}, {0, "b"}}, "*([*([0])][1])"},
        // Same level, another group: the nested list closes first.
        {{{0, "b"}, {1, "n"}, {1, "b"}}, "*([0#([1])*([2])])"},
    };
    for (const Case& c : cases) {
        std::vector<LevelledItem> items;
        for (const auto& [level, group] : c.items) items.push_back({level, group, item(std::to_string(items.size()))});
        Json list = nestedList(items, numbered);
        EXPECT_TRUE(validate(list).ok);
        EXPECT_EQ(shape(list), c.expected);
    }
}

TEST(IrBuild, TaskItemsAndPictures) {
    EXPECT_EQ(text(listItem({}, Task::Checked)["escapes"]), R"({"md":{"task":"checked"}})");
    EXPECT_EQ(listItem().find("escapes"), nullptr);

    PictureNames names;
    EXPECT_EQ(names.unique("logo"), "logo");
    EXPECT_EQ(names.unique("logo"), "logo (2)");
    EXPECT_EQ(names.unique("logo (2)"), "logo (2) (2)");
    EXPECT_EQ(names.unique("logo"), "logo (3)");

    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2});
    Json image = picture("logo", "", "pptx", {bytes, "image/png"});
    EXPECT_TRUE(validate(image).ok);
    EXPECT_EQ(image["escapes"]["pptx"]["bytes"].asBinary(), *bytes);
    EXPECT_EQ(image["escapes"]["pptx"]["contentType"].asString(), "image/png");
    EXPECT_TRUE(picture("logo", "", "pptx", {bytes})["escapes"]["pptx"]["contentType"].isNull());
}

}  // namespace
