// Differential check against cmark-gfm (Debian's cmark-gfm command, with the
// table, strikethrough, autolink, tasklist and tagfilter extensions): random
// documents in the writer's vocabulary, printed by renderMarkdown, must render
// to the same HTML in both engines. Skipped when cmark-gfm is not installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include <unistd.h>

#include "html_normalize.h"
#include "core/tests/fixture_conversion.h"
#include "md/md.h"
#include "random_markdown.h"

namespace {

using namespace qor::md;

// cmark-gfm 0.29.0.gfm.6 also ticks an item whose text holds "[x]" further on;
// differences only in the checkboxes are counted apart.
std::string withoutCheckboxes(std::string html) {
    for (std::size_t at = html.find("<input type=\"checkbox\""); at != std::string::npos;
         at = html.find("<input type=\"checkbox\"", at))
        html.erase(at, html.find("/>", at) + 2 - at);
    return html;
}

// A scratch file of this process's own, so that two test runs at once (say a
// release and a sanitizer build) do not write over each other's input.
std::string scratchFile(const char* stem) {
    return ::testing::TempDir() + stem + "." + std::to_string(getpid()) + ".md";
}

bool haveCmarkGfm() { return std::system("cmark-gfm --version > /dev/null 2>&1") == 0; }

std::string cmarkGfm(const std::string& markdown, const std::string& scratch, bool autolinks) {
    {
        std::ofstream out(scratch, std::ios::binary);
        out << markdown;
    }
    const std::string command =
        std::string("cmark-gfm --unsafe -e table -e strikethrough -e tasklist -e tagfilter ") +
        (autolinks ? "-e autolink " : "") + scratch;
    return qor::testing::commandOutput(command);
}

TEST(CmarkGfmDifferential, RandomWriterDocuments) {
    if (!haveCmarkGfm()) GTEST_SKIP() << "cmark-gfm is not installed";
    MdOptions options;
    options.html.safe = false;
    // cmark-gfm finds extended autolinks in the source text, before escapes
    // are resolved; ours follow their own rules (ExtendedAutolinksInPlainProse).
    options.inlines.extendedAutolinks = false;
    const auto md = createMd(options);
    const std::string scratch = scratchFile("qor_md_differential");
    std::mt19937 random(20260105);
    int differences = 0, checkboxOnly = 0;
    constexpr int kDocuments = 2000;
    for (int i = 0; i < kDocuments; ++i) {
        const std::string markdown = printMarkdown(*spectest::randomDocument(random));
        const std::string ours = md->renderHtml(markdown);
        const std::string theirs = cmarkGfm(markdown, scratch, false);
        if (spectest::normalizeHtml(ours) == spectest::normalizeHtml(theirs)) continue;
        if (spectest::normalizeHtml(withoutCheckboxes(ours)) == spectest::normalizeHtml(withoutCheckboxes(theirs))) {
            ++checkboxOnly;
            continue;
        }
        if (++differences <= 5) ADD_FAILURE() << "document " << i << "\n--- markdown\n" << markdown << "--- ours\n" << ours << "--- cmark-gfm\n"
                      << theirs;
    }
    std::remove(scratch.c_str());
    std::printf("cmark-gfm differential: %d of %d documents differ (%d more only in task checkboxes)\n", differences,
                kDocuments, checkboxOnly);
    EXPECT_LE(checkboxOnly, kDocuments / 100);
}

}  // namespace

namespace {

// Extended autolinks in plain prose: URLs, www. addresses and e-mail addresses
// between blanks, with trailing punctuation and parentheses. Not generated,
// being rules of ours that differ from cmark-gfm's: links inside words and
// after escapes (ours start only after white space, "*", "_", "~" and "("), a
// tail of "&amp;" (ours sees the decoded "&", cmark-gfm the entity's ";"), and
// "_" after a www. address (ours does not check host names for underscores).
TEST(CmarkGfmDifferential, ExtendedAutolinksInPlainProse) {
    if (!haveCmarkGfm()) GTEST_SKIP() << "cmark-gfm is not installed";
    static constexpr std::string_view kWords[] = {
        "see", "the", "www.example.com", "http://example.org/path", "https://x.org/a(b)c", "ftp://files.example.net/f",
        "user@example.com", "first.last+tag@mail.example.co.uk", "www.commonmark.org/a.b", "https://x.org/q?a=1&b=2",
        "(https://x.org/p)", "www.x.org/(a)", "a.b-c_d@a.b", "HTTP://UPPER.example", "www.x.org/a_b_"};
    static constexpr std::string_view kTails[] = {"", "", "", ".", ",", ")", "!", "?", ":", ";", "-", "*", "~"};
    MdOptions options;
    options.html.safe = false;
    const auto md = createMd(options);
    const std::string scratch = scratchFile("qor_md_autolinks");
    std::mt19937 random(7);
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    for (int i = 0; i < 300; ++i) {
        std::string markdown;
        for (int w = 0; w < 6; ++w) markdown += std::string(kWords[pick(std::size(kWords))]) + std::string(kTails[pick(std::size(kTails))]) + " ";
        markdown += "\n";
        const std::string ours = md->renderHtml(markdown), theirs = cmarkGfm(markdown, scratch, true);
        EXPECT_EQ(spectest::normalizeHtml(ours), spectest::normalizeHtml(theirs)) << markdown;
    }
    // One paragraph long enough to be scanned in several windows.
    std::string paragraph;
    while (paragraph.size() < 300000)
        paragraph += std::string(kWords[pick(std::size(kWords))]) + std::string(kTails[pick(std::size(kTails))]) + " ";
    EXPECT_EQ(spectest::normalizeHtml(md->renderHtml(paragraph)), spectest::normalizeHtml(cmarkGfm(paragraph, scratch, true)));
    std::remove(scratch.c_str());
}

}  // namespace
