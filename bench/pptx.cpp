// PPTX conversion speed and memory on a generated 300-slide deck: each slide
// a title, five bullet paragraphs, a picture of its own (16 KiB PNG) and
// speaker notes, converted by the radoz command with --notes in a child
// process. No converter of PPTX to text or Markdown is installed here to
// compare with, so the figure is absolute: milliseconds per slide.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/child_run.h"

namespace {

namespace fs = std::filesystem;
using qor::bench::best;
using qor::bench::ChildRun;

// Goes to the script as its second argument and divides the time per slide, so the deck and the
// figure stay in step. At 300 slides the script writes 4 shared entries and 4 for each slide
// (slide, relationships, notes, picture), 1,204 in all.
constexpr int kSlides = 300;

// The deck written with Python's zipfile, as a PresentationML producer would.
constexpr const char* kMakeDeck = R"(
import random, struct, sys, zipfile, zlib
slides = int(sys.argv[2])
P = 'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" ' \
    'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" ' \
    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
def rels(items):
    return ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
            ''.join('<Relationship Id="%s" Type="%s%s" Target="%s"/>' % (i, R, t, g) for i, t, g in items) +
            '</Relationships>')
def png(seed):
    rnd = random.Random(seed)
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + bytes(rnd.getrandbits(8) for _ in range(64 * 3)) for _ in range(85))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 64, 85, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
def sp(ph, paragraphs):
    return ('<p:sp><p:nvSpPr><p:cNvPr id="2" name="Shape"/><p:cNvSpPr/><p:nvPr>%s</p:nvPr></p:nvSpPr>'
            '<p:spPr/><p:txBody><a:bodyPr/>%s</p:txBody></p:sp>' % ('<p:ph type="%s"/>' % ph if ph else '',
            ''.join('<a:p><a:pPr lvl="%d"/><a:r><a:rPr lang="en-US" b="%d"/><a:t>%s</a:t></a:r></a:p>'
                    % (i % 3, i % 2, t) for i, t in enumerate(paragraphs))))
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    types = ('<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/></Types>')
    z.writestr("[Content_Types].xml", types)
    z.writestr("_rels/.rels", rels([("rId1", "officeDocument", "ppt/presentation.xml")]))
    ids = "".join('<p:sldId id="%d" r:id="rId%d"/>' % (256 + n, n + 1) for n in range(slides))
    z.writestr("ppt/presentation.xml", '<p:presentation %s><p:sldIdLst>%s</p:sldIdLst>'
               '<p:sldSz cx="9144000" cy="6858000"/></p:presentation>' % (P, ids))
    z.writestr("ppt/_rels/presentation.xml.rels",
               rels([("rId%d" % (n + 1), "slide", "slides/slide%d.xml" % (n + 1)) for n in range(slides)]))
    for n in range(1, slides + 1):
        body = ["Point %d of slide %d with some words to read aloud" % (k, n) for k in range(5)]
        pic = ('<p:pic><p:nvPicPr><p:cNvPr id="3" name="Picture %d" descr="Chart %d"/><p:cNvPicPr/><p:nvPr/>'
               '</p:nvPicPr><p:blipFill><a:blip r:embed="rIdP"/></p:blipFill><p:spPr/></p:pic>' % (n, n))
        z.writestr("ppt/slides/slide%d.xml" % n, '<p:sld %s><p:cSld><p:spTree>%s%s%s</p:spTree></p:cSld></p:sld>'
                   % (P, sp("title", ["Slide %d" % n]), sp("body", body), pic))
        z.writestr("ppt/slides/_rels/slide%d.xml.rels" % n,
                   rels([("rIdP", "image", "../media/image%d.png" % n),
                         ("rIdN", "notesSlide", "../notesSlides/notesSlide%d.xml" % n)]))
        z.writestr("ppt/notesSlides/notesSlide%d.xml" % n, '<p:notes %s><p:cSld><p:spTree>%s</p:spTree></p:cSld></p:notes>'
                   % (P, sp("body", ["Say something about slide %d" % n, "Then move on"])))
        z.writestr("ppt/media/image%d.png" % n, png(n), zipfile.ZIP_STORED)
)";

}  // namespace

// Makes the deck first, outside the timing, then measures the conversions and prints. The pictures
// come from a generator seeded with the slide number, so they differ between slides but repeat
// from one benchmark run to the next. Each holds 85 rows of 1 + 64 * 3 bytes, 16,405 in total, and
// random bytes hardly compress.
int main() {
    fs::path work = fs::temp_directory_path() / "qor-bench-pptx";
    fs::create_directories(work);
    // The stream is a temporary, so it is flushed and closed at the end of this statement and
    // Python finds the complete script.
    std::ofstream(work / "make.py") << kMakeDeck;
    std::string deck = (work / "large.pptx").string();
    // The single quotes keep a temporary directory with spaces in its name as one argument for the
    // shell.
    std::string make = "python3 '" + (work / "make.py").string() + "' '" + deck + "' " + std::to_string(kSlides);
    // Blocks until the script ends. A missing python3 and an error inside the script both give a
    // nonzero status, so the timing is never reached without a finished deck.
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "bench_pptx: python3 is needed to make the deck\n");
        return 1;
    }
    std::string out = (work / "out").string();
    // The callback is meant to run in a child process, since execl replaces the calling program
    // and does not return on success.
    ChildRun ours = best(5, [&] {
        const int sink = open("/dev/null", O_WRONLY);
        // Redirected before execl because open descriptors carry over to the new program.
        // Converter output thus costs no terminal time and does not mix with the figures printed
        // below.
        dup2(sink, STDOUT_FILENO);
        dup2(sink, STDERR_FILENO);
        // With -o the pictures are written too, as a user converting the deck gets them.
        execl(QOR_RADOZ, "radoz", "--notes", "--converted-at", "2024-01-01T00:00:00.000Z", "-o", out.c_str(),
              deck.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl failed, for example because there is no program at QOR_RADOZ,
        // and reports that to best.
        return false;
    });
    // The size is read while the deck still exists, so this has to come before remove_all. The
    // cast matches %ju, which expects a uintmax_t.
    std::printf("pptx: %d slides with pictures and notes, %ju bytes\n", kSlides,
                static_cast<std::uintmax_t>(fs::file_size(deck)));
    // Seconds times 1000 over the slide count: a run of 0.6 s would print 2.00 ms per slide. Peak
    // memory is held in KiB, so dividing by 1024 gives MiB.
    std::printf("pptx: radoz %.3f s (%.3f s CPU), %.2f ms per slide, peak memory %.1f MiB\n", ours.wall, ours.cpu,
                ours.wall * 1000 / kSlides, ours.peakKiB / 1024.0);
    // Takes the script, the deck and the converted output with it, as they all lie under work.
    fs::remove_all(work);
    return 0;
}
