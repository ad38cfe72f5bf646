// DOCX conversion speed and memory on the large generated document
// (bench/office_document.h), made by pandoc and converted by radoz and by
// `pandoc -f docx -t gfm` in the same run. The ratios compare wall time and
// CPU time (the steadier figure on a shared machine).
// Then documents of many tiny paragraphs (compareManyBlocks).
#include <iterator>

#include "bench/office_document.h"
#include "fw/json.h"
#include "fw/zip.h"
#include "ooxml/opc_package.h"

using namespace qor::bench;
using qor::fw::Json;

namespace {

// A DOCX of `count` paragraphs of one short run each; `xmlBytes` receives
// the size of its main part.
Json::Bytes manyParagraphs(std::size_t count, std::uint64_t& xmlBytes) {
    std::string document =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";
    for (std::size_t i = 0; i < count; ++i)
        document += "<w:p><w:r><w:t>P" + std::to_string(i % 1000) + "</w:t></w:r></w:p>";
    document += "</w:body></w:document>";
    xmlBytes = document.size();
    auto bytes = [](std::string_view text) { return Json::Bytes(text.begin(), text.end()); };
    qor::fw::ZipTree tree;
    tree.push_back({"[Content_Types].xml",
                    bytes(R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                          R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
                          R"(<Default Extension="xml" ContentType="application/xml"/>)"
                          R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)")});
    tree.push_back({"_rels/.rels",
                    bytes(R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                          R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)")});
    tree.push_back({"word/document.xml", bytes(document)});
    return qor::fw::zipSync(tree);
}

}  // namespace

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

    compareManyBlocks("docx", QOR_RADOZ, work, manyParagraphs);
    fs::remove_all(work);
    return 0;
}
