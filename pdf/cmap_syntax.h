// The token level shared by the ToUnicode and CID CMap readers: comments,
// hex strings, names, literal strings, numbers, brackets and operators, with
// the operands before each operator collected.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::pdf {

struct CMapOperand {
    enum class Kind { Hex, Name, Number, String, Array };
    Kind kind = Kind::Hex;
    std::string text;                 // hex digits without white space, a name without its slash, a number
    std::vector<CMapOperand> items;   // an array's items (nested brackets are flattened)
};

using CMapOperator = std::function<void(std::string_view op, std::vector<CMapOperand>& operands)>;

// Calls `onOperator` with each operator and the operands gathered since the
// previous one. An unterminated hex string fails with "fonts/{prefix}-
// unterminated-hex" ("tou" or "cid").
void readCMapOperators(std::string_view text, std::string_view prefix, const CMapOperator& onOperator);

// The bytes of an even run of hex digits.
std::string hexBytes(std::string_view digits);
// The bytes read as one big-endian integer (the last four count).
std::uint32_t bytesToCode(std::string_view bytes);

}  // namespace qor::pdf
