/*
 * Builds a PdfConvertOptions from an options record, one member at a time, starting from the
 * struct's defaults. A member that is absent or null keeps its default, and a record that is not
 * an object counts as having no members. The first bad value throws, so the caller never receives
 * a partly filled result.
 */
#include "pdf/pdf_convert_options.h"

#include <algorithm>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>

#include "fw/error.h"

namespace qor::pdf {

namespace {

using fw::Json;

// Up to this value a double holds every integer exactly, so the range check and the cast in
// fromJson lose nothing.
constexpr std::int64_t kMaxSafeInteger = (std::int64_t{1} << 53) - 1;

const Json* member(const Json& options, std::string_view name) {
    const Json* value = options.isObject() ? options.find(name) : nullptr;
    return value && !value->isNull() ? value : nullptr;
}

// The words of a list option: a list of distinct words of `allowed`.
std::set<std::string> wordsOf(const Json& value, std::initializer_list<std::string_view> allowed, const char* error) {
    if (!value.isArray()) throw fw::Error(error);
    std::set<std::string> words;
    for (const Json& word : value.asArray()) {
        // The insert runs only for an allowed word and reports a repeat: ["tables", "tables"]
        // fails at its second item. An empty list passes and gives an empty set.
        if (!word.isString() || std::find(allowed.begin(), allowed.end(), word.asString()) == allowed.end() ||
            !words.insert(word.asString()).second)
            throw fw::Error(error);
    }
    return words;
}

}  // namespace

PdfConvertOptions PdfConvertOptions::fromJson(const Json& options) {
    PdfConvertOptions parsed;
    if (const Json* budget = member(options, "formOpBudget")) {
        if (!budget->isInteger() || budget->asNumber() < 1 || budget->asNumber() > static_cast<double>(kMaxSafeInteger))
            throw fw::Error("radoz: bad form op budget");
        parsed.formOpBudget = static_cast<std::int64_t>(budget->asNumber());
    }
    if (const Json* infer = member(options, "infer")) {
        // A given list replaces all three flags, defaults included: ["running"] switches headings
        // and tables off, and [] switches off everything.
        std::set<std::string> words = wordsOf(*infer, {"headings", "tables", "running"}, "radoz: bad pdf infer");
        parsed.inferHeadings = words.contains("headings");
        parsed.inferTables = words.contains("tables");
        parsed.inferRunning = words.contains("running");
    }
    if (const Json* declare = member(options, "declare"))
        parsed.declarePositional = wordsOf(*declare, {"positional"}, "radoz: bad pdf declare").contains("positional");
    if (const Json* include = member(options, "include"))
        parsed.includeImages = wordsOf(*include, {"images"}, "radoz: bad pdf include").contains("images");
    if (const Json* hyphens = member(options, "lineHyphens")) {
        if (*hyphens == Json("drop")) parsed.lineHyphens = LineHyphens::Drop;
        else if (*hyphens == Json("keep")) parsed.lineHyphens = LineHyphens::Keep;
        else throw fw::Error("radoz: bad pdf line hyphens");
    }
    return parsed;
}

}  // namespace qor::pdf
