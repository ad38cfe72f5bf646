// The two things `radoz` does: convert files, or write Markdown from an IR.
#pragma once

#include "cli/args.h"

namespace qor::cli {

// Each returns the exit status: 0 all converted, 1 some input failed.
int convertFiles(const Arguments& args);
int writeFromIr(const Arguments& args);

}  // namespace qor::cli
