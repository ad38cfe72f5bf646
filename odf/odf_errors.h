// Errors of the OpenDocument readers. Every failure is one of the three
// concrete classes with a slash-separated code ("odf/parse-error/pkg",
// "odf/contract-error/odt") and a message that starts with the facility's
// name ("pkg: ...", "odt: ...").
#pragma once

#include <exception>
#include <string>

#include "fw/error.h"

namespace qor::odf {

class OdfError : public fw::Error {
public:
    using fw::Error::Error;
    // The concrete class's name: "ParseError", "RenderError" or "ContractError".
    virtual const char* name() const noexcept = 0;
};

// The input is malformed or breaks a limit.
class ParseError : public OdfError {
public:
    using OdfError::OdfError;
    const char* name() const noexcept override { return "ParseError"; }
};

// Writing a package failed.
class RenderError : public OdfError {
public:
    using OdfError::OdfError;
    const char* name() const noexcept override { return "RenderError"; }
};

// A caller broke the interface (bad options, wrong input type).
class ContractError : public OdfError {
public:
    using OdfError::OdfError;
    const char* name() const noexcept override { return "ContractError"; }
};

inline bool isOdfError(const std::exception& error) { return dynamic_cast<const OdfError*>(&error) != nullptr; }

}  // namespace qor::odf
