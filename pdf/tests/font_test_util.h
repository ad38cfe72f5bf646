// Helpers for the font tests: objects written as PDF text, streams around
// given bytes, and a resolver over numbered objects.
#pragma once

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/lexer.h"
#include "pdf/object.h"
#include "pdf/pages.h"
#include "pdf/parser.h"

namespace qor::pdf::testing {

inline Object parsePdfObject(std::string_view text) {
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(text.begin(), text.end());
    Lexer lexer(*bytes);
    return parseObject(lexer);
}

// An unfiltered stream holding `data`, with the entries of `dict` (PDF text).
inline Object streamOf(std::string_view data, std::string_view dict = "<< >>") {
    Stream stream;
    Object entries = parsePdfObject(dict);
    for (const auto& [key, value] : entries.asDict().entries()) stream.dict.set(key, value);
    auto owned = std::make_shared<std::vector<std::uint8_t>>(data.begin(), data.end());
    stream.raw = *owned;
    stream.owned = owned;
    return Object::stream(std::move(stream));
}

// A file of pdf/tests/font_fixtures/ (font programs, kept apart from the
// PDF fixtures that other tests walk).
inline std::string readFontFixture(const std::string& name) {
    std::ifstream in(std::string(QOR_SOURCE_DIR) + "/pdf/tests/font_fixtures/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Answers references from numbered objects; an unknown number gives null.
struct ObjectTable {
    std::map<std::int64_t, Object> objects;
    Resolver resolver() const {
        return [this](const Object& object) {
            if (!object.isRef()) return object;
            auto it = objects.find(object.asRef().num);
            return it == objects.end() ? Object() : it->second;
        };
    }
};

}  // namespace qor::pdf::testing
