/*
 * Turns the command line into an Arguments value, or throws std::invalid_argument with a message
 * for the user. Parsing has two stages: a loop reads each argument and checks its value on its
 * own, then a series of checks refuses options that do not go together or lack a partner. The
 * second stage runs after the loop, so the order in which options are typed does not matter to it.
 * It tells given options from absent ones by empty optionals, empty lists and defaults, so a new
 * field needs a state that means "not given". No input file is opened here.
 */
#include "cli/args.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string_view>

namespace qor::cli {

// The declaration in the header gives this constant external linkage; without it, a const at
// namespace scope would be private to its source file. The text is not used for parsing, so a new
// option needs both a branch in parseArguments and an entry here.
const char* const kUsage =
    "Usage: radoz [OPTION]... FILE...\n"
    "       radoz --from-ir FILE.json [OPTION]...\n"
    "       radoz --html [--unsafe] FILE.md...\n"
    "       radoz --info [OPTION]... FILE...\n"
    "Convert DOCX, XLSX, PPTX, ODT, ODS, ODP and PDF files to Markdown.\n"
    "\n"
    "With one FILE and no -o, the Markdown goes to standard output; several\n"
    "files print one after the other (with --json, one JSON record a line).\n"
    "\n"
    "  -o, --output PATH        write NAME.md for each input into folder PATH\n"
    "                           (created); PATH ending in .md names the file\n"
    "                           of a single input\n"
    "      --front-matter MODE  full (default), compact or none\n"
    "      --footnotes          keep footnotes and endnotes as Markdown footnotes\n"
    "                           ([^1] in the text, definitions at the end) instead\n"
    "                           of leaving them out; DOCX needs\n"
    "                           --docx-include layout to read them\n"
    "      --converted-at TIME  time stamp for the front matter (default: now,\n"
    "                           ISO 8601 UTC with milliseconds)\n"
    "      --format FORMAT      read every input as docx, odt, xlsx, ods, pptx,\n"
    "                           odp or pdf, whatever its extension\n"
    "      --max-output BYTES   refuse Markdown longer than BYTES (default 256 MiB)\n"
    "      --truncate           with --max-output, cut the document instead\n"
    "      --max-input BYTES    refuse inputs longer than BYTES (default 2 GiB)\n"
    "      --docx-include PARTS also convert these parts of DOCX inputs, comma\n"
    "                           separated: toc (table of contents as text),\n"
    "                           layout (alignment, page breaks, notes, headers,\n"
    "                           footers and page fields for the IR)\n"
    "      --odt-include PARTS  also convert these parts of ODT inputs: toc\n"
    "                           (table of contents as text)\n"
    "      --sheets FORM        XLSX and ODS sheets as table (default), csv or tsv\n"
    "      --cell-budget N      XLSX and ODS sheets whose padded area passes N\n"
    "                           cells (default 5000000) list their non-empty cells\n"
    "      --notes              keep the speaker notes of PPTX and ODP inputs as\n"
    "                           a quote after each slide\n"
    "      --pdf-infer LIST     guess the layout of untagged PDF inputs, comma\n"
    "                           separated: headings (larger or bold lines),\n"
    "                           tables (aligned or ruled text), running (drop\n"
    "                           headers and footers repeated on most pages);\n"
    "                           none for plain paragraphs (default:\n"
    "                           headings,tables)\n"
    "      --pdf-declare positional\n"
    "                           record a loss saying that an untagged PDF's\n"
    "                           structure was guessed\n"
    "      --pdf-line-hyphens MODE\n"
    "                           join a PDF line ending in a hyphen with the next\n"
    "                           one in lower case: drop or keep the hyphen\n"
    "                           (default: a space joins them)\n"
    "      --form-op-budget N   operations run inside PDF form objects per page\n"
    "                           (default 1000000); past it the rest is skipped\n"
    "                           and recorded as a loss\n"
    "      --zip                write NAME.zip per input, holding NAME.md and its\n"
    "                           pictures in the folder NAME/ (into -o PATH, or\n"
    "                           the current folder)\n"
    "      --password PW        open encrypted PDF inputs with the password PW\n"
    "                           (as user or owner); other users of this machine\n"
    "                           may see PW in the process list\n"
    "      --password-file FILE the password is the first line of FILE\n"
    "      --no-empty-password  fail on an encrypted PDF input without a password\n"
    "                           instead of trying the empty one\n"
    "      --recover-xref       rebuild a damaged PDF cross-reference index by\n"
    "                           scanning the file, recorded as a loss (default)\n"
    "      --no-recover-xref    fail on a damaged PDF cross-reference index\n"
    "      --info               print a JSON summary of each input instead of\n"
    "                           converting it: format and title; for PDF the\n"
    "                           version, pages, tagging, encryption, repair,\n"
    "                           producer and the reader's losses\n"
    "      --json               print the whole result as JSON (markdown, anchors,\n"
    "                           lossy, losses, assets, ms, format, and for PDF\n"
    "                           the coverage: each page's text operators, decoded\n"
    "                           and undecodable characters, and whether the\n"
    "                           structure tree was used)\n"
    "      --ir                 print the intermediate document as JSON instead\n"
    "      --from-ir FILE.json  write Markdown from a record { \"ir\": ...,\n"
    "                           \"source\": ..., \"opts\": ... }\n"
    "      --html               read each FILE as Markdown and print its HTML\n"
    "                           (CommonMark with GFM tables, task lists,\n"
    "                           strike-through and autolinks; front matter left\n"
    "                           out; safe mode: no raw HTML, no javascript:,\n"
    "                           vbscript:, file: or data: link targets)\n"
    "      --unsafe             with --html, keep raw HTML and every link target\n"
    "                           (script, style, iframe and the like are still\n"
    "                           escaped)\n"
    "      --max-nodes N        with --html, refuse a document of more than N\n"
    "                           nodes (default 20000000; 0 for no limit)\n"
    "  -j, --jobs N             convert N files at a time (default 1)\n"
    "  -q, --quiet              no progress line\n"
    "  -h, --help               show this help and exit\n"
    "      --version            show the version and exit\n"
    "\n"
    "Exit status: 0 when every input converted, 1 when some input failed,\n"
    "2 for a usage error.\n";

namespace {

// Being noreturn, it lets callers go on after a failed check as if the check had held. Nothing in
// parseArguments catches the exception, so the first error ends the parsing and no partly filled
// Arguments gets out.
[[noreturn]] void usageError(const std::string& message) { throw std::invalid_argument(message); }

// Reads a whole decimal number of at least `minimum`. The option name serves only the error
// message, which quotes the text as it was typed.
long long parseCount(std::string_view option, std::string_view text, long long minimum) {
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end test refuses trailing characters: for "12k" from_chars succeeds with 12 but stops at
    // the k. Empty text and numbers too large for long long set ec, and "-5" parses but falls
    // below the minimum.
    if (ec != std::errc() || end != text.data() + text.size() || value < minimum)
        usageError("invalid value for " + std::string(option) + ": '" + std::string(text) + "'");
    return value;
}

// "toc,layout" -> {"toc", "layout"}: each part once, each one of `allowed`.
std::vector<std::string> parseInclude(std::string_view text, std::initializer_list<std::string_view> allowed,
                                      const char* usage) {
    // Parts keep the order in which they were typed, so "layout,toc" gives {"layout", "toc"}. The
    // list returned has at least one part, which lets the checks in parseArguments read an empty
    // list as an option that was not given.
    std::vector<std::string> parts;
    while (true) {
        auto comma = text.find(',');
        // Without a comma the count is npos and substr takes all that is left. An empty part is
        // not among the allowed ones, so "", "toc,," and ",toc" all end in the usage error.
        std::string part(text.substr(0, comma));
        if (std::find(allowed.begin(), allowed.end(), part) == allowed.end() ||
            std::find(parts.begin(), parts.end(), part) != parts.end())
            usageError(usage);
        parts.push_back(part);
        if (comma == std::string_view::npos) return parts;
        // For "toc," this leaves an empty text, and the next round refuses it as an empty part.
        text.remove_prefix(comma + 1);
    }
}

}  // namespace

// Repeated options do not add up: a later one overwrites the earlier value, so "--docx-include toc
// --docx-include layout" leaves only layout. In the same way the last of --recover-xref and
// --no-recover-xref decides.
Arguments parseArguments(int argc, char** argv) {
    Arguments args;
    bool optionsEnded = false;
    bool maxNodesGiven = false;
    // Starts at 1 to pass over the program name. The value lambda below also moves i, when an
    // option takes its value from the next argument.
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // A lone "-" and an empty argument count as files. The empty test has to come before
        // arg[0], which must not be read from an empty view.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            args.files.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            // From here on, names that begin with a dash are files too: "-- -notes.docx" gives the
            // file "-notes.docx".
            optionsEnded = true;
            continue;
        }
        // --name=value and --name value are both accepted.
        std::string name(arg);
        std::optional<std::string> inlineValue;
        // Only the first "=" splits, so "--password=a=b" has the value "a=b". Short options are
        // not split: "-o=x" keeps its full name and ends as an unknown option.
        if (auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
            // The value must be copied out before resize cuts it off the name. "--output=" yields
            // an empty value, which still counts as given.
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        // Call this once for each option, since every call without an inline value consumes
        // another argument. The next argument is taken whatever it looks like: "-o --json" sets
        // the output to "--json" and does not turn on JSON.
        auto value = [&]() -> std::string {
            if (inlineValue) return *inlineValue;
            if (i + 1 >= argc) usageError("option " + name + " needs a value");
            return argv[++i];
        };
        // Refuses forms such as "--json=yes". It sets nothing itself, so each branch for a switch
        // calls it first and then stores its own field.
        auto flag = [&] {
            if (inlineValue) usageError("option " + name + " takes no value");
        };
        // Names must match in full, with no abbreviations. The one exception is a number attached
        // to -j, as in "-j4"; its branch comes after the one for plain "-j" and asks for more than
        // two characters, so that "-j 4" still reads the next argument.
        if (name == "-o" || name == "--output") args.output = value();
        else if (name == "--front-matter") {
            args.frontMatter = value();
            // Comparing here, right after the value is stored, means that code behind
            // parseArguments meets only these three words or an empty optional.
            if (*args.frontMatter != "full" && *args.frontMatter != "compact" && *args.frontMatter != "none")
                usageError("--front-matter must be full, compact or none");
        } else if (name == "--converted-at") {
            args.convertedAt = value();
            if (args.convertedAt->empty()) usageError("--converted-at needs a time stamp");
        } else if (name == "--format") args.format = value();
        else if (name == "--from-ir") args.fromIr = value();
        else if (name == "--max-output") args.outputBudget = parseCount(name, value(), 1);
        else if (name == "--max-input") args.maxInput = static_cast<std::uint64_t>(parseCount(name, value(), 1));
        else if (name == "--max-nodes") {
            const long long nodes = parseCount(name, value(), 0);
            // Zero becomes an empty optional, which stands for no limit, so code using maxNodes
            // must test the optional rather than compare with 0.
            args.maxNodes = nodes ? std::optional<std::size_t>(static_cast<std::size_t>(nodes)) : std::nullopt;
            // maxNodes starts with a default, and "--max-nodes 20000000" would leave the same
            // value, so a separate flag has to record that the option was typed.
            maxNodesGiven = true;
        } else if (name == "--truncate") { flag(); args.truncate = true; }
        else if (name == "--footnotes") { flag(); args.footnotes = true; }
        else if (name == "--docx-include")
            args.docxInclude = parseInclude(value(), {"toc", "layout"}, "--docx-include takes toc, layout or toc,layout");
        else if (name == "--odt-include") args.odtInclude = parseInclude(value(), {"toc"}, "--odt-include takes toc");
        else if (name == "--sheets") {
            args.sheets = value();
            if (*args.sheets != "table" && *args.sheets != "csv" && *args.sheets != "tsv")
                usageError("--sheets must be table, csv or tsv");
        } else if (name == "--cell-budget") args.cellBudget = parseCount(name, value(), 1);
        else if (name == "--notes") { flag(); args.notes = true; }
        else if (name == "--pdf-infer") {
            const std::string list = value();
            // "none" gives an optional that holds an empty list, while an option not given leaves
            // the optional empty; the two must stay distinct, as the default is to infer headings
            // and tables. "none" works only alone: "none,tables" goes to parseInclude, which does
            // not allow it.
            args.pdfInfer = list == "none" ? std::vector<std::string>()
                                           : parseInclude(list, {"headings", "tables", "running"},
                                                          "--pdf-infer takes headings, tables, running (comma separated) or none");
        } else if (name == "--pdf-declare") args.pdfDeclare = parseInclude(value(), {"positional"}, "--pdf-declare takes positional");
        else if (name == "--pdf-line-hyphens") {
            args.pdfLineHyphens = value();
            // There is no word for the default, joining with a space; that is the empty optional.
            if (*args.pdfLineHyphens != "drop" && *args.pdfLineHyphens != "keep")
                usageError("--pdf-line-hyphens must be drop or keep");
        } else if (name == "--form-op-budget") args.formOpBudget = parseCount(name, value(), 1);
        else if (name == "--password") args.password = value();
        else if (name == "--password-file") args.passwordFile = value();
        else if (name == "--no-empty-password") { flag(); args.emptyPassword = false; }
        else if (name == "--recover-xref") { flag(); args.recoverXref = true; }
        else if (name == "--no-recover-xref") { flag(); args.recoverXref = false; }
        else if (name == "--info") { flag(); args.info = true; }
        else if (name == "--zip") { flag(); args.zip = true; }
        else if (name == "--json") { flag(); args.json = true; }
        else if (name == "--html") { flag(); args.html = true; }
        else if (name == "--unsafe") { flag(); args.unsafe = true; }
        else if (name == "--ir") { flag(); args.ir = true; }
        else if (name == "-q" || name == "--quiet") { flag(); args.quiet = true; }
        else if (name == "-j" || name == "--jobs") args.jobs = static_cast<int>(parseCount(name, value(), 1));
        else if (name.starts_with("-j") && name.size() > 2) args.jobs = static_cast<int>(parseCount("-j", name.substr(2), 1));
        else if (name == "-h" || name == "--help") { flag(); args.help = true; }
        else if (name == "--version") { flag(); args.version = true; }
        else usageError("unknown option " + name);
    }
    // Help and version skip the checks below, so "radoz --help" works without input files. Errors
    // found in the loop still come first: "--help --bogus" throws.
    if (args.help || args.version) return args;
    if (args.unsafe && !args.html) usageError("--unsafe needs --html");
    // Lists what cannot go with --html, so a new conversion option has to be added here by hand.
    // --info is missing because its own check below refuses --html, and --truncate because it
    // needs --max-output, which is refused here. maxInput has a default and no flag, so it could
    // not be tested this way.
    if (args.html && (args.fromIr || args.output || args.frontMatter || args.footnotes || args.convertedAt || args.format ||
                      args.outputBudget || !args.docxInclude.empty() || !args.odtInclude.empty() || args.sheets ||
                      args.cellBudget || args.notes || args.pdfInfer || !args.pdfDeclare.empty() ||
                      args.pdfLineHyphens || args.formOpBudget || args.json || args.ir || args.zip || args.password || args.passwordFile ||
                      !args.emptyPassword || args.recoverXref))
        usageError("--html takes only --unsafe, --max-input, --max-nodes and Markdown files");
    // Looks at the options as typed, so it must run before a line read from the password file is
    // stored in args.password.
    if (args.password && args.passwordFile) usageError("--password and --password-file cannot be combined");
    // Options that affect only how an input is read, such as --format, --password and
    // --recover-xref, remain allowed with --info.
    if (args.info && (args.fromIr || args.html || args.output || args.frontMatter || args.footnotes ||
                      args.convertedAt || args.outputBudget || args.json || args.ir || args.zip))
        usageError("--info cannot be combined with --from-ir, --html, -o, --front-matter, --footnotes, "
                   "--converted-at, --max-output, --json, --ir or --zip");
    if (maxNodesGiven && !args.html) usageError("--max-nodes needs --html");
    // With --from-ir the input is the option's own value, so a bare file name would be a second
    // input. The next check then asks for files only when --from-ir is absent.
    if (args.fromIr && !args.files.empty()) usageError("--from-ir takes no other input files");
    if (!args.fromIr && args.files.empty()) usageError("no input files");
    // Truncation has no limit of its own to cut at, so it depends on the budget being present.
    if (args.truncate && !args.outputBudget) usageError("--truncate needs --max-output");
    if (args.ir && args.json) usageError("--ir and --json cannot be combined");
    if (args.zip && (args.ir || args.json)) usageError("--zip cannot be combined with --ir or --json");
    if (args.jobs > 256) usageError("-j is limited to 256");
    return args;
}

}  // namespace qor::cli
