// Errors of the PDF reader. Every failure is one of the four concrete classes
// with a slash-separated code beginning "pdf/" ("pdf/parser/eof",
// "pdf/document/bad-password").
#pragma once

#include <string>

#include "fw/error.h"

namespace qor::pdf {

class PdfError : public fw::Error {
public:
    using fw::Error::Error;
    // The concrete class's name: "ParseError", "RenderError", "ContractError"
    // or "EncryptionError".
    virtual const char* name() const noexcept = 0;
};

// The input is malformed or breaks a limit.
class ParseError : public PdfError {
public:
    using PdfError::PdfError;
    const char* name() const noexcept override { return "ParseError"; }
};

// Writing output failed.
class RenderError : public PdfError {
public:
    using PdfError::PdfError;
    const char* name() const noexcept override { return "RenderError"; }
};

// A caller broke the interface (bad options, wrong input).
class ContractError : public PdfError {
public:
    using PdfError::PdfError;
    const char* name() const noexcept override { return "ContractError"; }
};

// Decryption cannot proceed: unsupported handler, wrong password, bad ciphertext.
class EncryptionError : public PdfError {
public:
    using PdfError::PdfError;
    const char* name() const noexcept override { return "EncryptionError"; }
};

inline bool isPdfError(const std::exception& error) noexcept {
    return dynamic_cast<const PdfError*>(&error) != nullptr;
}

// Shorthand for the common case: a ParseError with an offset in its context.
[[noreturn]] void throwParse(const char* code, const std::string& message, fw::Json context = {});

}  // namespace qor::pdf
