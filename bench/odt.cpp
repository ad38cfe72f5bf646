// ODT conversion speed and memory on the large generated document
// (bench/office_document.h): pandoc writes it as DOCX and LibreOffice saves
// that as ODT (pandoc's own ODT when LibreOffice is not installed); radoz
// and `pandoc -f odt -t gfm` convert it in the same run. The ratios compare
// wall time and CPU time (the steadier figure on a shared machine). Then
// documents of many tiny paragraphs (compareManyBlocks).
#include <iterator>

#include "bench/office_document.h"
#include "fw/zip.h"
#include "odf/odf_package.h"

using namespace qor::bench;

namespace {

// An ODT of `count` paragraphs of one short text each; `xmlBytes` receives
// the size of its content.xml and styles.xml.
std::vector<std::uint8_t> manyParagraphs(std::size_t count, std::uint64_t& xmlBytes) {
    std::string content =
        R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content )"
        R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
        R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.3"><office:body><office:text>)";
    for (std::size_t i = 0; i < count; ++i) content += "<text:p>P" + std::to_string(i % 1000) + "</text:p>";
    content += "</office:text></office:body></office:document-content>";
    auto bytes = [](std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
    qor::fw::ZipTree tree;
    tree.push_back({"mimetype", bytes("application/vnd.oasis.opendocument.text"), {.level = 0}});
    tree.push_back({"META-INF/manifest.xml",
                    bytes(R"(<?xml version="1.0" encoding="UTF-8"?><manifest:manifest )"
                          R"(xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3">)"
                          R"(<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>)"
                          R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>)"
                          R"(<manifest:file-entry manifest:full-path="styles.xml" manifest:media-type="text/xml"/></manifest:manifest>)")});
    tree.push_back({"content.xml", bytes(content)});
    // pandoc refuses a package without styles.
    tree.push_back({"styles.xml",
                    bytes(R"(<?xml version="1.0" encoding="UTF-8"?><office:document-styles )"
                          R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" office:version="1.3">)"
                          R"(<office:styles/></office:document-styles>)")});
    xmlBytes = 0;
    for (const auto& item : tree)
        if (item.name.ends_with(".xml")) xmlBytes += std::get<std::vector<std::uint8_t>>(item.content).size();
    return qor::fw::zipSync(tree);
}

}  // namespace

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
    compareManyBlocks("odt", QOR_RADOZ, work, manyParagraphs);
    fs::remove_all(work);
    return 0;
}
