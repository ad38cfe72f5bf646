// Helpers shared by the PDF reader's tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
