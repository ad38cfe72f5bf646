// Archives made by Python's zipfile and Info-ZIP read correctly, and ours pass
// their checks with identical contents. The tools run at test time; a test is
// skipped when its tool is missing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "fw/sha256.h"
#include "fw/zip.h"

namespace {

using namespace qor::fw;
namespace fs = std::filesystem;

// The status is what pclose() returns, a wait status and not a bare exit code. Zero still means
// that the shell exited normally with code 0, which is the one value the callers test for.
struct CommandResult {
    int status;
    std::string output;
};

CommandResult run(const std::string& command) {
    // Starting at -1 makes a failed popen() look like a failed command, so have() answers false
    // and the status assertions fail.
    CommandResult result{-1, {}};
    // The redirection binds to the last simple command of the string. For "cd tree && zip ..." it
    // therefore captures what zip prints to stderr, while have() has already sent stdout to
    // /dev/null, so both streams vanish there.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    // Reads to end of file before pclose(), since a child with much to print would block on a full
    // pipe. append() takes the count n, so zero bytes in the output are kept.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, n);
    result.status = pclose(pipe);
    return result;
}

bool have(const std::string& tool) { return run("command -v " + tool + " >/dev/null").status == 0; }

// A file that can't be opened gives empty Bytes instead of an error; the failure then shows up in
// whatever parses the result.
Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    // The temporary stream is closed at the end of this statement, so the text is on disk before a
    // later command opens the file.
    std::ofstream(path, std::ios::binary) << text;
}

// Gives a test its own directory for as long as the object lives. The process ID separates test
// processes running side by side, and the counter separates directories within one process.
class TempDir {
public:
    TempDir() : path_(fs::temp_directory_path() / ("qor-zip-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++))) {
        // A process ID can come round again, so leftovers of a run that ended without its
        // destructor are cleared first.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }
    // Returns a string so that it can be joined into a command line. Nothing quotes it there, so
    // names must not contain spaces or shell characters.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    static inline int counter_ = 0;
    fs::path path_;
};

// "name sha256" lines of every entry, in archive order.
std::string listing(const ZipEntries& entries) {
    std::string out;
    // The format has to match Python's print(info.filename, hexdigest) byte for byte: one space
    // between the two and a newline after them.
    for (const auto& [name, bytes] : entries) out += name + " " + sha256Hex(bytes) + "\n";
    return out;
}

// Python writes archives of every kind it can make, and prints the listing
// of each as it sees it.
constexpr const char* kPythonWriter = R"PY(
import hashlib, io, sys, zipfile
out = sys.argv[1]
files = [("plain.txt", b"hello\n" * 100), ("caf\u00e9/\u65e5\u672c.txt", "d\u00e9j\u00e0 vu".encode()),
         ("empty", b""), ("dir/", b""), ("bin", bytes(range(256)) * 40)]
def make(name, method, zip64=False, stream=False):
    target = io.BytesIO()
    class Unseekable(io.RawIOBase):
        def writable(self): return True
        def write(self, b): return target.write(b)
    with zipfile.ZipFile(Unseekable() if stream else target, "w", method, compresslevel=9 if method else None) as z:
        for n, data in files:
            with z.open(n, "w", force_zip64=zip64) as f:
                f.write(data)
    open(f"{out}/{name}", "wb").write(target.getvalue())
make("stored.zip", zipfile.ZIP_STORED)
make("deflated.zip", zipfile.ZIP_DEFLATED)
make("zip64.zip", zipfile.ZIP_DEFLATED, zip64=True)
make("descriptor.zip", zipfile.ZIP_DEFLATED, stream=True)
with zipfile.ZipFile(f"{out}/many.zip", "w") as z:
    for i in range(70000):
        z.writestr(f"e{i}", str(i))
for name in ["stored.zip", "deflated.zip", "zip64.zip", "descriptor.zip", "many.zip"]:
    with zipfile.ZipFile(f"{out}/{name}") as z:
        print(name)
        for info in z.infolist():
            print(info.filename, hashlib.sha256(z.read(info)).hexdigest())
)PY";

// The script prints an archive's name followed by its entries, and the test builds the same text
// from unzipSync(). The archive names below must stay in the order of the script's last loop,
// because the two texts are compared whole. With 70000 entries, many.zip exceeds the 16-bit count
// of the plain end record and so needs the ZIP64 one.
TEST(ZipInterop, ReadsPythonZipfileArchives) {
    if (!have("python3")) GTEST_SKIP() << "python3 not available";
    TempDir dir;
    writeFile(dir.path() / "writer.py", kPythonWriter);
    const CommandResult made = run("python3 " + (dir / "writer.py") + " " + dir.path().string());
    ASSERT_EQ(made.status, 0) << made.output;

    std::string ours;
    for (const char* name : {"stored.zip", "deflated.zip", "zip64.zip", "descriptor.zip", "many.zip"})
        ours += std::string(name) + "\n" + listing(unzipSync(readFile(dir.path() / name)));
    EXPECT_EQ(ours, made.output);
    const Bytes descriptor = readFile(dir.path() / "descriptor.zip");
    // Byte 6 is the low half of the flags in the first local header, after a 4-byte signature and
    // a 2-byte version. Bit 3 announces a data descriptor; without this check the streamed case
    // could quietly become an ordinary one.
    EXPECT_EQ(descriptor[6] & 0x08, 0x08) << "the streamed archive should use data descriptors";
}

TEST(ZipInterop, ReadsInfoZipArchives) {
    if (!have("zip")) GTEST_SKIP() << "Info-ZIP zip not available";
    TempDir dir;
    const fs::path tree = dir.path() / "tree";
    std::string big;
    // 7919 shares no factor with 1000, so the numbers run 0, 919, 838 and on through 1000
    // different values before repeating. The text is varied yet still compresses.
    for (int i = 0; i < 5000; ++i) big += "line " + std::to_string(i * 7919 % 1000) + "\n";
    writeFile(tree / "a.txt", "alpha");
    writeFile(tree / "sub" / "big.txt", big);
    writeFile(tree / "sub" / "deeper" / "empty.txt", "");
    // Running inside the tree makes the stored names relative, such as "sub/big.txt". The archives
    // go one level up so that zip doesn't pick up its own output.
    const std::string cd = "cd " + tree.string() + " && ";
    struct Case {
        const char* archive;
        const char* command;
    } cases[] = {
        {"default.zip", "zip -q -X -r ../default.zip ."},
        {"stored.zip", "zip -q -X -0 -r ../stored.zip ."},
        {"zip64.zip", "zip -q -X -fz -r ../zip64.zip ."},
        // Written to a pipe, Info-ZIP cannot seek back and uses data descriptors.
        {"piped.zip", "zip -q -X -r - . | cat > ../piped.zip"},
    };
    for (const auto& c : cases) {
        const CommandResult made = run(cd + c.command);
        ASSERT_EQ(made.status, 0) << c.command << "\n" << made.output;
        const ZipEntries entries = unzipSync(readFile(dir.path() / c.archive));
        EXPECT_EQ(entries.size(), 5u) << c.archive;  // three files, two folders
        // This one is an assertion because the next line dereferences the result of find().
        ASSERT_TRUE(entries.contains("sub/big.txt")) << c.archive;
        EXPECT_EQ(std::string(entries.find("sub/big.txt")->begin(), entries.find("sub/big.txt")->end()), big);
        EXPECT_EQ(entries.find("a.txt")->size(), 5u);
        EXPECT_TRUE(entries.contains("sub/deeper/"));
    }
}

// Python's listing of an archive after testzip() found nothing wrong.
constexpr const char* kPythonChecker = R"PY(
import hashlib, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    bad = z.testzip()
    if bad is not None:
        sys.exit("corrupt entry " + bad)
    for info in z.infolist():
        print(info.filename, hashlib.sha256(z.read(info)).hexdigest())
)PY";

TEST(ZipInterop, OurArchivesPassUnzipAndPython) {
    // Either tool is enough to run the test; the loop below applies whichever checks it can.
    const bool haveUnzip = have("unzip"), havePython = have("python3");
    if (!haveUnzip && !havePython) GTEST_SKIP() << "neither unzip nor python3 available";
    TempDir dir;
    writeFile(dir.path() / "check.py", kPythonChecker);

    Bytes big(300000);
    // The square passes 32 bits near the end (299999 squared is about 9e10), so this counts on a
    // 64-bit size_t. The bytes repeat with a period of 16384, which leaves DEFLATE matches to
    // find.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>((i * i) >> 7);
    ZipTree folder;
    folder.push_back({"\xE6\x97\xA5\xE6\x9C\xAC.txt", Bytes{'j', 'p'}, {.comment = "caf\xC3\xA9"}});
    folder.push_back({"stored.bin", big, {.level = 0}});
    ZipTree tree;
    // An extra field with an ID the tools need not know: they have to step over it by its length.
    tree.push_back({"big.bin", big, {.level = 1, .extra = std::map<std::uint16_t, Bytes>{{0xCAFE, Bytes{1, 2, 3}}}}});
    tree.push_back({"folder", std::move(folder), {}});
    tree.push_back({"empty.txt", Bytes{}, {}});

    Bytes streamed;
    ZipStream stream({}, [&](std::span<const std::uint8_t> b, bool) { streamed.insert(streamed.end(), b.begin(), b.end()); });
    stream.add("whole", big);
    auto entry = stream.openEntry("pieces");
    // 300000 bytes in steps of 7000 make 43 pushes, the last one of 6000 bytes. None of them is
    // marked final, so the empty push below is what ends the entry, and that has to happen before
    // the next one is opened.
    for (std::size_t at = 0; at < big.size(); at += 7000) entry.push(std::span(big).subspan(at, std::min<std::size_t>(7000, big.size() - at)));
    entry.push({}, true);
    auto storedEntry = stream.openEntry("stored pieces", {.level = 0});
    storedEntry.push(big, true);
    stream.finalize();

    for (const auto& [name, archive] : {std::pair{"tree.zip", zipSync(tree)}, std::pair{"stream.zip", streamed}}) {
        const fs::path path = dir.path() / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(archive.data()), archive.size());
        if (haveUnzip) {
            const CommandResult tested = run("unzip -tq " + path.string());
            EXPECT_EQ(tested.status, 0) << name << "\n" << tested.output;
        }
        if (havePython) {
            const CommandResult checked = run("python3 " + (dir / "check.py") + " " + path.string());
            EXPECT_EQ(checked.status, 0) << name << "\n" << checked.output;
            // Compares our reader with Python's on the same archive, so names, order and contents
            // must all agree, including the non-ASCII name.
            EXPECT_EQ(checked.output, listing(unzipSync(archive))) << name;
        }
    }
}

}  // namespace
