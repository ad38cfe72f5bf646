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
#include "pdf/tests/pdf_file.h"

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

// The committed fixture's bytes.
std::vector<std::uint8_t> readFixture(const std::string& name);

// A runtime holding the whole library, shared by the tests.
fw::ModuleRuntime& libraryRuntime();
// A request of the library entry for the fixture, with `extra` members.
fw::Json infoRequest(const std::string& fixture, const fw::Json& extra);
// What `radoz --info` prints of the fixture (less the file name).
fw::Json entryInfo(const std::string& fixture, const fw::Json& extra = fw::Json::object());

}  // namespace qor::pdf::testing
