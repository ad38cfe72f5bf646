#include "pdf/cff_encoding.h"

namespace qor::pdf {

std::optional<Encoding> cffEncoding(std::span<const std::uint8_t>) { return std::nullopt; }

std::optional<Encoding> openTypeCffEncoding(std::span<const std::uint8_t>) { return std::nullopt; }

}  // namespace qor::pdf
