// The operators a content stream may hold: their category, how many operands
// they take and what they do.
#pragma once

#include <span>
#include <string_view>

namespace qor::pdf {

enum class OpCategory : unsigned char {
    GState, Path, Paint, Clip, Color, Shading, Image, XObject, Marked, Text, Compat,
};

// "gstate", "path", "paint", "clip", "color", "shading", "image", "xobject",
// "marked", "text", "compat".
std::string_view categoryName(OpCategory category) noexcept;

inline constexpr int kVariableArity = -1;

struct OpInfo {
    std::string_view op;
    OpCategory category;
    int arity;  // operand count, or kVariableArity
    std::string_view desc;
};

// Every operator, in table order.
std::span<const OpInfo> contentOps() noexcept;
// The operator's entry, or nullptr for one not in the table.
const OpInfo* lookupOp(std::string_view op) noexcept;
inline bool isOp(std::string_view op) noexcept { return lookupOp(op) != nullptr; }

}  // namespace qor::pdf
