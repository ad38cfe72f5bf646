// The request `radoz` hands the library entry for one input file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/args.h"
#include "fw/json.h"

namespace qor::cli {

// The options map to the members of the input's format only: --sheets is
// not sent with a DOCX file, a password not with an ODT file.
fw::Json buildRequest(const Arguments& args, const std::string& path, std::vector<std::uint8_t> bytes,
                      const std::string& convertedAt);

}  // namespace qor::cli
