// The one error table shared by DEFLATE, zlib framing and the ZIP archive:
// every failure carries a text code ("EEOF"), a number (errnum) and a message.
#pragma once

#include <string>
#include <string_view>

#include "fw/error.h"

namespace qor::fw {

// Error numbers, with the text code each one carries. (The enumerators are
// not named after the codes because <cerrno> defines some of those as macros.)
// EBADFORMAT stands at two numbers: 6 for zlib headers and 13 for the ZIP reader.
enum class CompressErrc : int {
    Eof = 0,             // EEOF
    BadBlock = 1,        // EBADBLOCK
    BadSymbol = 2,       // EBADSYMBOL
    BadDistance = 3,     // EBADDISTANCE
    StreamEnd = 4,       // ESTREAMEND
    NoHandler = 5,       // ENOHANDLER
    BadFormatZlib = 6,   // EBADFORMAT
    MaxOut = 7,          // EMAXOUT
    BadStream = 8,       // EBADSTREAM
    ExtraTooLong = 9,    // EEXTRATOOLONG
    BadDate = 10,        // EBADDATE
    NameTooLong = 11,    // ENAMETOOLONG
    NoEncoder = 12,      // ENOENCODER
    BadFormatZip = 13,   // EBADFORMAT
    BadMethod = 14,      // EBADMETHOD
    UnsafePath = 15,     // EUNSAFEPATH
    Checksum = 16,       // ECHECKSUM
};

// The text code of a number ("EEOF"); empty outside the table.
std::string_view compressCodeName(int errnum) noexcept;
// The default message of a number; "unknown error" when the table has none.
std::string_view compressDefaultMessage(int errnum) noexcept;

class CompressionError : public Error {
public:
    // An empty message takes the table's default message.
    explicit CompressionError(CompressErrc errc, const std::string& message = {});

    int errnum() const noexcept { return errnum_; }
    CompressErrc errc() const noexcept { return static_cast<CompressErrc>(errnum_); }

private:
    int errnum_;
};

[[noreturn]] void throwCompressionError(CompressErrc errc, const std::string& message = {});

}  // namespace qor::fw
