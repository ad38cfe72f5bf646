// Helpers shared by the PDF reader's tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fw/json.h"
#include "fw/module_runtime.h"
#include "pdf/pdf_errors.h"

namespace qor::pdf::testing {

inline std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }
inline std::string textOf(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Runs `action` and returns the PdfError's code and message ("" when it passed).
template <class Action>
std::pair<std::string, std::string> failure(Action action) {
    try {
        action();
    } catch (const PdfError& e) {
        return {e.code(), e.what()};
    }
    return {};
}

}  // namespace qor::pdf::testing

namespace qor::pdf::testing {

// A well-formed file of the given object bodies, numbered from 1, with a
// classic cross-reference table; `trailer` holds extra trailer entries.
inline std::string buildPdf(const std::vector<std::string>& objects, const std::string& trailer = "/Root 1 0 R") {
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        std::string digits = std::to_string(offset);
        out += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " " + trailer + " >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// The committed fixture's bytes.
std::vector<std::uint8_t> readFixture(const std::string& name);

// A runtime holding the whole library, shared by the tests.
fw::ModuleRuntime& libraryRuntime();
// A request of the library entry for the fixture, with `extra` members.
fw::Json infoRequest(const std::string& fixture, const fw::Json& extra);
// What `radoz --info` prints of the fixture (less the file name).
fw::Json entryInfo(const std::string& fixture, const fw::Json& extra = fw::Json::object());

}  // namespace qor::pdf::testing
