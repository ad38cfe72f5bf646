// Errors of the Office Open XML readers. Every reader raises one of the three
// concrete classes with a slash-separated code of area and name
// ("opc/zip-bomb", "docx/missing-body").
#pragma once

#include <string>

#include "fw/error.h"

namespace qor::ooxml {

class OoxmlError : public fw::Error {
public:
    using fw::Error::Error;
    // The concrete class's name: "ParseError", "RenderError" or "ContractError".
    virtual const char* name() const noexcept = 0;
};

// The input is malformed or breaks a limit.
class ParseError : public OoxmlError {
public:
    using OoxmlError::OoxmlError;
    const char* name() const noexcept override { return "ParseError"; }
};

// Writing a package failed.
class RenderError : public OoxmlError {
public:
    using OoxmlError::OoxmlError;
    const char* name() const noexcept override { return "RenderError"; }
};

// A caller broke the interface (bad options, wrong input type).
class ContractError : public OoxmlError {
public:
    using OoxmlError::OoxmlError;
    const char* name() const noexcept override { return "ContractError"; }
};

}  // namespace qor::ooxml
