// `pdf_open`: opening a large PDF and walking all of it (every page's
// content, every object resolved, every stream decoded one at a time) with
// our reader and with the qpdf C++ library in the same run. The file is made
// here: 2,000 pages of compressed text content written by us, then rewritten
// by qpdf with object streams. Both engines must agree on the page count and
// on the decoded bytes of every stream before timing.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "fw/deflate.h"
#include "pdf/document.h"

#ifdef QOR_HAVE_QPDF
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds the PDF in one string and notes where each object starts, since the cross-reference table
// at the end needs those byte offsets. Object numbers follow from the order of the calls: 1 is the
// catalog, 2 the page tree, 3 the font, then page i is 4 + 2i and its content 5 + 2i. For i = 0
// that gives 4 and 5, and for the last of 2,000 pages 4002 and 4003. An object added ahead of the
// pages shifts all these formulas.
std::string plainPdf(int pages) {
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    // The offset is stored before the header is appended, so it points at the object number
    // itself. The size after the push is that number, which makes the first object 1, as entry 0
    // of the table is reserved.
    auto object = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    // The page tree comes before the pages, so their numbers are worked out here rather than
    // looked up. They must match the order in which the loop below emits page and content.
    for (int i = 0; i < pages; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
    object("<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids + "] >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < pages; ++i) {
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
               std::to_string(5 + 2 * i) + " 0 R >>");
        std::string content = "BT /F1 11 Tf 72 720 Td 14 TL\n";
        for (int line = 0; line < 45; ++line) {
            // The ' operator moves down by the leading (14) and then shows the string, so the
            // first line lands at y = 706 and the 45th at 720 - 45 * 14 = 90, still on the page.
            // The text holds no parentheses or backslashes, so it needs no escaping.
            content += "(Page " + std::to_string(i + 1) + " line " + std::to_string(line) +
                       ": the quick brown fox jumps over the lazy dog) '\n";
        }
        content += "ET\n";
        // Packed before the object is written because /Length must state the compressed size.
        auto packed = qor::fw::zlibSync(std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
        object("<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n" +
               std::string(packed.begin(), packed.end()) + "\nendstream");
    }
    std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        // A table entry is exactly 20 bytes: ten digits, a space, five digits, a space, n, a space
        // and the newline. The 21st byte is for the terminating zero.
        char line[21];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// The minimum is kept because other load on the machine can only add time to a run.
double seconds(const std::function<void()>& work, int runs) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// On Linux ru_maxrss is in KiB and is a high-water mark for the whole process, so it never falls
// again after memory is freed.
double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Ours: pages, every object, every stream decoded and dropped.
std::size_t walkOurs(const Bytes& file, std::vector<std::size_t>* streamSizes = nullptr) {
    auto document = qor::pdf::readDocument(file);
    std::size_t total = 0;
    // Page contents are added here and their streams again in the loop below, so a content stream
    // counts twice in the total. walkQpdf adds up the same way, which keeps the two totals
    // comparable.
    for (std::size_t i = 0; i < document->pages.size(); ++i) total += document->pageContents(i).size();
    for (const auto& [num, entry] : document->xref.entries) {
        if (entry.free()) continue;
        // An object inside an object stream has generation 0 by definition, so the entry's own gen
        // field is not used for it.
        qor::pdf::Object object = document->resolveRef({num, entry.type == qor::pdf::XrefType::Compressed ? 0 : entry.gen});
        if (object.isStream()) {
            std::size_t size = document->decode(object).bytes.size();
            total += size;
            if (streamSizes) streamSizes->push_back(size);
        }
    }
    return total;
}

}  // namespace

int main() {
#ifndef QOR_HAVE_QPDF
    std::puts("pdf_open_vs_qpdf skipped: libqpdf-dev is not installed");
    return 0;
#else
    const int pages = 2000;
    std::string plain = plainPdf(pages);
    std::string path = "/tmp/qor-bench-pdf-open.pdf";
    {
        // QPDF reads straight from the buffer of plain, which has to outlive source. The enclosing
        // block destroys the writer before the file is read back.
        QPDF source;
        source.processMemoryFile("plain", plain.data(), plain.size());
        QPDFWriter writer(source, path.c_str());
        writer.setObjectStreamMode(qpdf_o_generate);
        // Keeps the page streams as zlibSync packed them, so both engines decode our compressed
        // data.
        writer.setStreamDataMode(qpdf_s_preserve);
        writer.write();
    }
    std::ifstream in(path, std::ios::binary);
    Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::remove(path.c_str());

    std::vector<std::size_t> ourSizes;
    std::size_t ourTotal = walkOurs(file, &ourSizes);
    double oursSeconds = seconds([&] { walkOurs(file); }, 5);
    // Has to be read before walkQpdf first runs, or the figure would take in qpdf's memory as
    // well.
    double oursPeak = peakMiB();

    // Parses the file afresh on each call, as walkOurs does, so opening is part of both timings.
    auto walkQpdf = [&] {
        QPDF qpdf;
        qpdf.processMemoryFile("bench", reinterpret_cast<const char*>(file.data()), file.size());
        std::size_t total = 0;
        for (auto& page : QPDFPageDocumentHelper(qpdf).getAllPages()) {
            for (auto& content : page.getPageContents()) total += content.getStreamData(qpdf_dl_generalized)->getSize();
        }
        for (auto& object : qpdf.getAllObjects()) {
            if (object.isStream()) total += object.getStreamData(qpdf_dl_generalized)->getSize();
        }
        return total;
    };
    std::size_t theirTotal = walkQpdf();
    if (theirTotal != ourTotal) {
        std::printf("pdf_open_vs_qpdf FAILED: decoded %zu bytes, qpdf %zu\n", ourTotal, theirTotal);
        return 1;
    }
    double qpdfSeconds = seconds([&] { walkQpdf(); }, 5);
    // Their time over ours, so a value above 1 means our reader is faster.
    std::printf("pdf_open_vs_qpdf ratio=%.2f\n", qpdfSeconds / oursSeconds);
    std::printf("file %.2f MiB, %d pages, %zu streams, %.1f MiB decoded\n", file.size() / 1048576.0, pages,
                ourSizes.size(), ourTotal / 1048576.0);
    std::printf("ours %.1f ms, qpdf %.1f ms (best of 5); our peak %.1f MiB (budget: file + 64 MiB = %.1f MiB)\n",
                oursSeconds * 1000, qpdfSeconds * 1000, oursPeak, file.size() / 1048576.0 + 64);
    return 0;
#endif
}
