// Writes a small well-formed PDF from object bodies; shared by the tests and
// the fuzz targets that need a document around their input.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qor::pdf::testing {

// A well-formed file of the given object bodies, numbered from 1, with a
// classic cross-reference table; `trailer` holds extra trailer entries.
inline std::string buildPdf(const std::vector<std::string>& objects, const std::string& trailer = "/Root 1 0 R") {
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        std::string digits = std::to_string(offset);
        out += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " " + trailer + " >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

}  // namespace qor::pdf::testing
