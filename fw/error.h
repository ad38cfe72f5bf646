// Base of every error the library raises. Each package declares its own family
// (OoxmlError, OdfError, PdfError, MdError, ...) as an ErrorFamily and its
// concrete classes as FamilyErrors of it; plain errors of the conversion entry
// carry only a message.
#pragma once

#include <algorithm>
#include <cstddef>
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

    // The concrete class's name, such as "ParseError".
    virtual const char* name() const noexcept { return "Error"; }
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

// A class name as a template argument, so that each family and class is its
// own type without a hand-written class per folder.
template <std::size_t N>
struct ErrorName {
    char text[N];
    constexpr ErrorName(const char (&name)[N]) { std::copy_n(name, N, text); }
};

// The base of one package's errors: catching it catches the whole family.
template <ErrorName Name>
class ErrorFamily : public Error {
public:
    using Error::Error;
    const char* name() const noexcept override { return Name.text; }
};

// One concrete class of a family, such as the OOXML readers' ParseError.
template <class Family, ErrorName Name>
class FamilyError : public Family {
public:
    using Family::Family;
    const char* name() const noexcept override { return Name.text; }
};

// Whether an error belongs to the family `Family`.
template <class Family>
bool isErrorOf(const std::exception& e) {
    return dynamic_cast<const Family*>(&e) != nullptr;
}

}  // namespace qor::fw
