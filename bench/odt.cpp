// ODT conversion speed and memory on the large generated document
// (bench/office_document.h): pandoc writes it as DOCX and LibreOffice saves
// that as ODT (pandoc's own ODT when LibreOffice is not installed); radoz
// and `pandoc -f odt -t gfm` convert it in the same run. The ratios compare
// wall time and CPU time (the steadier figure on a shared machine).
#include <iterator>

#include "bench/office_document.h"
#include "odf/odf_package.h"

using namespace qor::bench;

int main() {
    fs::path work = fs::temp_directory_path() / "qor-bench-odt";
    fs::create_directories(work);
    writePng(work / "pic0.png", 40);
    writePng(work / "pic1.png", 200);
    std::ofstream(work / "large.md") << largeMarkdown();
    const std::string dir = "'" + work.string() + "'";
    std::string producer = "LibreOffice";
    std::string make = "cd " + dir + " && pandoc large.md -o large.docx && soffice -env:UserInstallation=file://" +
                       work.string() + "/profile --headless --convert-to odt large.docx >/dev/null 2>&1";
    if (std::system("command -v soffice >/dev/null") != 0 || std::system(make.c_str()) != 0 ||
        !fs::exists(work / "large.odt")) {
        producer = "pandoc";
        make = "cd " + dir + " && pandoc large.md -o large.odt";
        if (std::system(make.c_str()) != 0) {
            std::fprintf(stderr, "bench_odt: pandoc is needed to make the document\n");
            return 1;
        }
    }
    std::ifstream in(work / "large.odt", std::ios::binary);
    qor::odf::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::uint64_t xmlBytes = 0;
    for (const auto& [name, data] : qor::odf::readPackage(bytes).parts)
        if (name.ends_with(".xml")) xmlBytes += data.size();

    compareWithPandoc("odt", QOR_RADOZ, work / "large.odt", bytes.size(), xmlBytes, producer);
    fs::remove_all(work);
    return 0;
}
