/*
 * Looks formats up by name, by file name ending and by accepted request member, and derives from
 * the format records both the entry's member checks and the JSON the page works with. The records
 * are the single source, so a changed record changes the lookups, the checks and the page's data
 * together. The checks are collected on first use and kept, and the page's JSON takes its messages
 * from them, so page and entry word a refusal alike. Optional members are read through `given`,
 * where an explicit null counts as absent.
 */
#include "core/format_record.h"

#include <algorithm>

#include "fw/ascii.h"

namespace qor::core {

namespace {

// "pdfEmptyPassword" as the messages say it: "pdf empty password".
std::string spacedName(std::string_view member) {
    // Each ASCII capital starts a new word, even next to another one: "docxInclude" gives "docx
    // include", while "aBC" would give "a b c".
    std::string out;
    for (char c : member) {
        if (c >= 'A' && c <= 'Z') {
            out += ' ';
            c = static_cast<char>(c - 'A' + 'a');
        }
        out += c;
    }
    return out;
}

std::vector<const FormatRecord*> formatsAccepting(std::string_view member) {
    std::vector<const FormatRecord*> out;
    for (const FormatRecord& format : formatRecords())
        if (acceptsMember(format, member)) out.push_back(&format);
    return out;
}

// A member declared by several formats yields one check. Its order and flags come from the first
// record that declares it with a non-zero `checkOrder`; later declarations are skipped.
std::vector<MemberCheck> collectChecks() {
    std::vector<std::pair<int, MemberCheck>> ordered;
    for (const FormatRecord& format : formatRecords()) {
        for (const RequestMember& member : format.members) {
            if (!member.checkOrder) continue;
            bool known = std::any_of(ordered.begin(), ordered.end(),
                                     [&](const auto& entry) { return entry.second.member == member.name; });
            if (known) continue;
            // The names follow record order and include formats that list the member with order 0,
            // since `formatsAccepting` compares names only.
            std::string names;
            for (const FormatRecord* accepting : formatsAccepting(member.name))
                names += (names.empty() ? "" : " or ") + std::string(accepting->name);
            std::string spaced = spacedName(member.name);
            ordered.push_back({member.checkOrder,
                               {member.name, member.boolean, member.page, "radoz: " + spaced + " needs format " + names,
                                "radoz: bad " + spaced}});
        }
    }
    // The sort must be stable so that members with the same order number keep the order of the
    // records.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<MemberCheck> checks;
    for (auto& entry : ordered) checks.push_back(std::move(entry.second));
    return checks;
}

}  // namespace

const FormatRecord* findFormat(std::string_view name) {
    for (const FormatRecord& format : formatRecords())
        if (format.name == name) return &format;
    return nullptr;
}

// The first record with a matching extension wins. "Report.DOCX" ends in ".docx" once lowered, but
// "mydocx" does not, because the extension includes the point.
const FormatRecord* formatForName(std::string_view fileName) {
    std::string lower = fw::lowerAscii(fileName);
    for (const FormatRecord& format : formatRecords())
        for (std::string_view extension : format.extensions)
            if (std::string_view(lower).ends_with(extension)) return &format;
    return nullptr;
}

bool acceptsMember(const FormatRecord& format, std::string_view member) {
    return std::any_of(format.members.begin(), format.members.end(),
                       [&](const RequestMember& accepted) { return accepted.name == member; });
}

const std::vector<MemberCheck>& memberChecks() {
    static const std::vector<MemberCheck> checks = collectChecks();
    return checks;
}

// The result points into `request`, so it is usable only while the request lives unchanged.
const Json* given(const Json& request, std::string_view name) {
    const Json* value = request.find(name);
    return value && !value->isNull() ? value : nullptr;
}

Json archiveLimitsOf(const Json& request) {
    const Json* limits = given(request, "archiveLimits");
    return limits ? *limits : Json::object();
}

// A member that is not given leaves `options` as passed in, so defaults set by the caller survive
// unless the request overrides them.
Json optionsFrom(const Json& request, std::initializer_list<OptionFrom> copies, Json options) {
    for (const OptionFrom& copy : copies)
        if (const Json* value = given(request, copy.member)) options.set(copy.option, *value);
    return options;
}

Json pageFormatsJson() {
    Json formats = Json::array();
    Json members = Json::array();
    for (const FormatRecord& format : formatRecords()) {
        Json extensions = Json::array();
        for (std::string_view extension : format.extensions) extensions.push(extension);
        Json options = Json::array();
        for (const PageOption& option : format.pageOptions)
            options.push(Json::Object{{"flag", option.flag}, {"member", option.member}, {"value", option.value}});
        formats.push(Json::Object{{"name", format.name}, {"extensions", extensions}, {"options", options}});
        for (const RequestMember& member : format.members) {
            // Members shared by several formats are listed once, at the place where they were
            // first met.
            bool listed = std::any_of(members.asArray().begin(), members.asArray().end(),
                                      [&](const Json& name) { return name.asString() == member.name; });
            if (member.page && !listed) members.push(member.name);
        }
    }
    Json checks = Json::array();
    for (const MemberCheck& check : memberChecks()) {
        if (!check.page) continue;
        Json accepting = Json::array();
        for (const FormatRecord* format : formatsAccepting(check.member)) accepting.push(format->name);
        checks.push(Json::Object{{"member", check.member}, {"formats", accepting}, {"message", check.needsMessage}});
    }
    return Json::Object{{"formats", formats}, {"members", members}, {"checks", checks}};
}

}  // namespace qor::core
