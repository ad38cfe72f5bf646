// The Markdown engine's error family. Every failure the engine raises is an
// MdError carrying a stable code such as "md/limit-exceeded".
#pragma once

#include <exception>
#include <string>

#include "fw/error.h"

namespace qor::md {

class MdError : public fw::Error {
public:
    using fw::Error::Error;
    // The concrete class's name: "MdError", "ParseError", "RenderError" or "ContractError".
    virtual const char* name() const noexcept { return "MdError"; }
};

class ParseError : public MdError {
public:
    using MdError::MdError;
    const char* name() const noexcept override { return "ParseError"; }
};

class RenderError : public MdError {
public:
    using MdError::MdError;
    const char* name() const noexcept override { return "RenderError"; }
};

class ContractError : public MdError {
public:
    using MdError::MdError;
    const char* name() const noexcept override { return "ContractError"; }
};

// A parse limit was passed: "md.parse: {what} exceeded limit ({limit})".
[[noreturn]] inline void limitExceeded(const char* what, const char* kind, std::size_t limit) {
    throw ContractError(std::string("md.parse: ") + what + " exceeded limit (" + std::to_string(limit) + ")",
                        "md/limit-exceeded", fw::Json(fw::Json::Object{{"kind", kind}, {"limit", limit}}));
}

inline bool isMdError(const std::exception& e) { return dynamic_cast<const MdError*>(&e) != nullptr; }

}  // namespace qor::md
