// Every limit of the Markdown engine, in one place. Each protects against one
// kind of hostile input; the engine options can lower or lift the first four.
#pragma once

#include <cstddef>

namespace qor::md {

inline constexpr std::size_t kDefaultMaxDepth = 1000;       // node nesting: stack use of walks and renderers
inline constexpr std::size_t kDefaultMaxNodes = 100000;     // nodes in one document: memory and render time
inline constexpr std::size_t kDefaultMaxUrlLength = 8192;   // link and image destinations: output size
// Empty cells the renderers add to rows shorter than their table's header: a
// wide header over many one-cell rows would otherwise multiply the output.
inline constexpr std::size_t kDefaultMaxTablePadding = 1000000;
inline constexpr std::size_t kMaxLabelLength = 999;         // link labels: rescans of long bracket texts
inline constexpr int kMaxDestinationParens = 32;            // parenthesis nesting in a bare destination
inline constexpr std::size_t kMinSchemeLength = 2;          // URI autolink scheme, shortest
inline constexpr std::size_t kMaxSchemeLength = 32;         // URI autolink scheme, longest
inline constexpr std::size_t kMaxOrderedMarkerDigits = 9;   // list start numbers stay below 10^9
inline constexpr std::size_t kNodeBudgetFactor = 4;     // nodes a parse may make per node its tree may keep
inline constexpr int kMaxPrintDepth = 1000;                  // Markdown printer recursion: stack use

}  // namespace qor::md
