// Base of every error the library raises. Each package derives its own family
// (OoxmlError, OdfError, PdfError, MdError, ...) from it; plain errors of the
// conversion entry carry only a message.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

#include "fw/json.h"

namespace qor::fw {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message, std::string code = {}, Json context = {},
                   std::exception_ptr cause = nullptr)
        : std::runtime_error(message), code_(std::move(code)), context_(std::move(context)),
          cause_(std::move(cause)) {}

    // Slash-separated area and name, such as "json/parse-error"; empty for plain errors.
    const std::string& code() const noexcept { return code_; }
    // Optional record with details (offsets, names); null when absent.
    const Json& context() const noexcept { return context_; }
    // The failure that led to this one, if any.
    std::exception_ptr cause() const noexcept { return cause_; }

private:
    std::string code_;
    Json context_;
    std::exception_ptr cause_;
};

}  // namespace qor::fw
