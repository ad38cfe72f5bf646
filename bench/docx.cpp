// DOCX conversion speed and memory on the large generated document
// (bench/office_document.h), made by pandoc and converted by radoz and by
// `pandoc -f docx -t gfm` in the same run. The ratios compare wall time and
// CPU time (the steadier figure on a shared machine).
//
// Then documents of many tiny paragraphs, the shape that costs most per
// byte of XML. pandoc's time grows faster than such a document (20,000
// paragraphs take it about 4 s, 200,000 over 7 minutes), so it reads one of
// 50,000; radoz also reads one of 2,000,000, whose peak must stay within
// the same budget of 3 times the XML plus 30 MiB.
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

void writeFile(const fs::path& path, const Json::Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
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

    std::uint64_t fewXml = 0, manyXml = 0;
    Json::Bytes few = manyParagraphs(50'000, fewXml);
    writeFile(work / "blocks.docx", few);
    compareWithPandoc("docx_blocks", QOR_RADOZ, work / "blocks.docx", few.size(), fewXml, "the benchmark", "docx");
    Json::Bytes many = manyParagraphs(2'000'000, manyXml);
    writeFile(work / "many-blocks.docx", many);
    ChildRun ours = radozRuns(3, QOR_RADOZ, work / "many-blocks.docx");
    std::printf("docx_blocks: 2,000,000 paragraphs (%.1f MiB of XML, %.1f MiB file): radoz %.3f s (%.3f s CPU), "
                "peak memory %.1f MiB (budget %.1f MiB)\n",
                mib(static_cast<double>(manyXml)), mib(static_cast<double>(many.size())), ours.wall, ours.cpu,
                ours.peakKiB / 1024.0, 3.0 * mib(static_cast<double>(manyXml)) + 30);
    fs::remove_all(work);
    return 0;
}
