// DOCX conversion speed and memory on the large generated document
// (bench/office_document.h), made by pandoc and converted by radoz and by
// `pandoc -f docx -t gfm` in the same run. The ratios compare wall time and
// CPU time (the steadier figure on a shared machine).
#include <iterator>

#include "bench/office_document.h"
#include "fw/json.h"
#include "ooxml/opc_package.h"

using namespace qor::bench;
using qor::fw::Json;

int main() {
    fs::path work = fs::temp_directory_path() / "qor-bench-docx";
    fs::create_directories(work);
    writePng(work / "pic0.png", 40);
    writePng(work / "pic1.png", 200);
    std::ofstream(work / "large.md") << largeMarkdown();
    std::string make = "cd '" + work.string() + "' && pandoc large.md -o large.docx";
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "bench_docx: pandoc is needed to make the document\n");
        return 1;
    }
    std::ifstream in(work / "large.docx", std::ios::binary);
    Json::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    std::uint64_t xmlBytes = 0;
    for (const auto& [name, data] : qor::ooxml::readPackage(bytes).parts)
        if (name.ends_with(".xml")) xmlBytes += data.size();

    compareWithPandoc("docx", QOR_RADOZ, work / "large.docx", bytes.size(), xmlBytes, "pandoc");
    fs::remove_all(work);
    return 0;
}
