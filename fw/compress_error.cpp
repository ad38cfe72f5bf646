/*
 * Turns a CompressErrc number into its text code and default message through one table, and builds
 * and throws the exception that carries number, code and message together.
 */
#include "fw/compress_error.h"

#include <array>

namespace qor::fw {

namespace {

struct Row {
    std::string_view code;
    std::string_view message;  // empty: the raiser always gives one
};

// The error number is the index, so rows must stay in the order of CompressErrc; a row inserted in
// the middle would shift each later code.
constexpr std::array<Row, 17> kTable = {{
    {"EEOF", "unexpected EOF"},
    {"EBADBLOCK", "invalid block type"},
    {"EBADSYMBOL", "invalid length/literal"},
    {"EBADDISTANCE", "invalid distance"},
    {"ESTREAMEND", "stream finished"},
    {"ENOHANDLER", "no stream handler"},
    {"EBADFORMAT", ""},
    {"EMAXOUT", "output limit exceeded"},
    {"EBADSTREAM", "invalid data"},
    {"EEXTRATOOLONG", ""},
    {"EBADDATE", ""},
    {"ENAMETOOLONG", ""},
    {"ENOENCODER", ""},
    {"EBADFORMAT", ""},
    {"EBADMETHOD", ""},
    {"EUNSAFEPATH", ""},
    {"ECHECKSUM", ""},
}};

// A message from the raiser wins; an empty one falls back to the table.
std::string messageFor(int errnum, const std::string& given) {
    if (!given.empty()) return given;
    return std::string(compressDefaultMessage(errnum));
}

}  // namespace

std::string_view compressCodeName(int errnum) noexcept {
    if (errnum < 0 || errnum >= static_cast<int>(kTable.size())) return {};
    return kTable[static_cast<std::size_t>(errnum)].code;
}

std::string_view compressDefaultMessage(int errnum) noexcept {
    // Numbers outside 0 to 16 and rows with an empty message both give this text.
    if (errnum < 0 || errnum >= static_cast<int>(kTable.size())) return "unknown error";
    auto message = kTable[static_cast<std::size_t>(errnum)].message;
    return message.empty() ? std::string_view("unknown error") : message;
}

CompressionError::CompressionError(CompressErrc errc, const std::string& message)
    : Error(messageFor(static_cast<int>(errc), message), std::string(compressCodeName(static_cast<int>(errc)))),
      errnum_(static_cast<int>(errc)) {}

void throwCompressionError(CompressErrc errc, const std::string& message) { throw CompressionError(errc, message); }

}  // namespace qor::fw
