// The encoding of a simple font: a base encoding with /Differences applied.
#pragma once

#include "pdf/encoding_tables.h"
#include "pdf/object.h"

namespace qor::pdf {

// `encoding` is the font's /Encoding with /BaseEncoding and /Differences
// already resolved; `builtIn` is the font program's own encoding, which
// stands in for StandardEncoding. A base name that is not a known encoding
// gives an empty base. Fails with "pdf/encoding/bad-shape",
// "pdf/encoding/bad-base", "pdf/encoding/bad-differences" or
// "pdf/encoding/bad-differences-entry".
Encoding resolveEncoding(const Object& encoding, const Encoding* builtIn = nullptr);

}  // namespace qor::pdf
