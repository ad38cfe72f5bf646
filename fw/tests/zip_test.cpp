/*
 * Checks the ZIP writer and reader against exact bytes, then against archives damaged on purpose.
 * Most reader tests build a small valid archive with zipSync(), overwrite header fields at known
 * offsets through put16() and put32(), and compare the text that failure() makes of the resulting
 * exception. The offsets follow from the format's record sizes: 30 bytes for a local header, 46
 * for a central header and 22 for the end record, plus names and extra fields. A change in what
 * the writer emits therefore shifts the patched positions too. The last tests cover streaming,
 * deferred results and deferred entries.
 */
#include "fw/zip.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "fw/checksum.h"
#include "fw/deflate.h"

namespace {

using namespace qor::fw;

Bytes bytesOf(std::string_view s) { return {s.begin(), s.end()}; }
std::string textOf(const Bytes& b) { return {b.begin(), b.end()}; }

// Writes little-endian, as ZIP stores its numbers: 0x0800 becomes 00 08. Bits above the low 16 are
// dropped, and the caller must make sure that both bytes exist.
void put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}
std::uint32_t get32(const Bytes& b, std::size_t at) {
    // The top byte is cast before its shift because a byte of 0x80 or more, promoted to int, would
    // be shifted into the sign bit.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Goes through local time because the DOS fields hold local wall-clock time. The tests can then
// expect the very numbers they pass in, whatever zone the machine is in.
ZipTime localTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value lets mktime() work out whether daylight saving applies on that date; a
    // wrong guess here would shift the hour.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// Runs `call` and returns the CompressionError it raises as "CODE: message".
template <class F>
std::string failure(F&& call) {
    // The "Error " prefix tells a plain Error from a CompressionError, so the tests pin down the
    // type as well as the text. An Error with an empty code reads "Error : message". Other
    // exception types pass through to the test framework.
    try {
        call();
    } catch (const CompressionError& e) {
        return e.code() + ": " + e.what();
    } catch (const Error& e) {
        return "Error " + e.code() + ": " + e.what();
    }
    return "no error";
}

// One stored entry "a" holding "hello": local header at 0, data at 31, central
// header at 36, end record at 83.
Bytes oneStoredEntry() {
    // Level 0 keeps the data readable at its offset, and the set date makes the bytes
    // reproducible. The offsets add up as 30 + 1 = 31, 31 + 5 = 36, 36 + 46 + 1 = 83, and 83 + 22
    // gives 105 bytes in all.
    return zipSync(ZipEntries{{"a", bytesOf("hello")}}, {.level = 0, .mtime = localTime(2024, 5, 6, 7, 8, 9)});
}
constexpr std::size_t kCentral = 36, kEnd = 83;

TEST(ZipWrite, ExactLayoutOfOneStoredEntry) {
    const Bytes archive = oneStoredEntry();
    ASSERT_EQ(archive.size(), 105u);
    // DOS date and time in one number: years since 1980 from bit 25, month from 21, day from 16,
    // hour from 11, minute from 5, then seconds in units of two. Second 9 is stored as 4 and would
    // read back as 8.
    const std::uint32_t dos = (2024 - 1980) << 25 | 5 << 21 | 6 << 16 | 7 << 11 | 8 << 5 | 9 / 2;
    const std::uint32_t crc = crc32(bytesOf("hello"));
    Bytes expected;
    // Takes pairs of width and value and appends each value in that many bytes, lowest first, so
    // the lists below read like the format's field tables.
    auto add = [&](std::initializer_list<std::pair<int, std::uint32_t>> fields) {
        for (auto [size, value] : fields)
            for (int i = 0; i < size; ++i) expected.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    add({{4, 0x04034B50}, {2, 20}, {2, 0}, {2, 0}, {4, dos}, {4, crc}, {4, 5}, {4, 5}, {2, 1}, {2, 0}, {1, 'a'}});
    for (char c : std::string("hello")) expected.push_back(static_cast<std::uint8_t>(c));
    // The version that made the entry is split into two single bytes, the version number and the
    // host system. The last 4-byte zero before the name is the offset of the local header.
    add({{4, 0x02014B50}, {1, 20}, {1, 0}, {2, 20}, {2, 0}, {2, 0}, {4, dos}, {4, crc}, {4, 5}, {4, 5}, {2, 1},
         {2, 0}, {2, 0}, {2, 0}, {2, 0}, {4, 0}, {4, 0}, {1, 'a'}});
    // One entry on this disk and one in total, then a directory of 47 bytes (46 plus the name)
    // starting at 36.
    add({{4, 0x06054B50}, {2, 0}, {2, 0}, {2, 1}, {2, 1}, {4, 47}, {4, 36}, {2, 0}});
    EXPECT_EQ(archive, expected);
}

TEST(ZipWrite, TreeFlatteningOptionsAndRoundTrip) {
    Bytes big(100000);
    // The multiplier changes every 1000 bytes through 0, 1 and 2, so runs of zeros alternate with
    // two different ramps.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i % 251 * (i / 1000 % 3));
    ZipTree tree;
    tree.push_back({"top.txt", bytesOf("top"), {}});
    ZipTree inner;
    inner.push_back({"big.bin", big, {}});
    inner.push_back({"stored.txt", bytesOf("s"), {.level = 0}});
    ZipTree deeper;
    deeper.push_back({"d\xC3\xA9j\xC3\xA0.txt", Bytes{}, {}});
    inner.push_back({"sub", std::move(deeper), {}});
    // The folder's own options (stored) apply to its entry only.
    tree.push_back({"dir", std::move(inner), {.level = 0, .comment = "folder"}});

    // Level 9 is the default for items that set none. "dir/" is stored by its own option, yet
    // "dir/big.bin" and "dir/sub/" inside it still report method 8.
    const Bytes archive = zipSync(tree, {.level = 9});
    std::vector<std::pair<std::string, int>> methods;
    // The filter serves as a probe here: it records the method of what it is shown and lets
    // everything through.
    const ZipEntries entries = unzipSync(archive, {.filter = [&](const ZipEntryInfo& info) {
                                                       methods.emplace_back(std::string(info.name), info.compression);
                                                       return true;
                                                   }});
    const std::vector<std::pair<std::string, int>> expected = {
        {"top.txt", 8}, {"dir/", 0}, {"dir/big.bin", 8}, {"dir/stored.txt", 0}, {"dir/sub/", 8},
        {"dir/sub/d\xC3\xA9j\xC3\xA0.txt", 8}};
    EXPECT_EQ(methods, expected);
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(*entries.find("dir/big.bin"), big);
    EXPECT_TRUE(entries.find("dir/")->empty());
    EXPECT_EQ(textOf(*entries.find("dir/stored.txt")), "s");
}

TEST(ZipWrite, FlagsExtraFieldsAndDates) {
    // Non-ASCII in the name or the comment sets the UTF-8 flag; extra fields go in ID order.
    std::map<std::uint16_t, Bytes> extra{{0x7075, bytesOf("zz")}, {0x0009, bytesOf("a")}};
    const Bytes archive = zipSync(
        ZipEntries{{"plain", {}}, {"\xC3\xA9", {}}},
        {.level = 0, .mtime = localTime(2099, 12, 31, 23, 59, 59), .extra = extra});
    EXPECT_EQ(archive[6] | archive[7] << 8, 0);  // first local header: ASCII name
    // Start of the second local header: 30 fixed bytes, the 5 letters of "plain" and 11 bytes of
    // extra fields. Those are 4 + 1 and 4 + 2, an ID and a length before each payload. The entries
    // are empty, so no data comes between.
    const std::size_t second = 30 + 5 + 11;
    EXPECT_EQ(archive[second + 6] | archive[second + 7] << 8, 0x0800);
    const Bytes fields(archive.begin() + 35, archive.begin() + 46);
    EXPECT_EQ(fields, (Bytes{0x09, 0, 1, 0, 'a', 0x75, 0x70, 2, 0, 'z', 'z'}));
    // Time is at offset 10 and date at 12, so one 32-bit read gives both, with the date in the
    // upper half.
    const std::uint32_t dos = get32(archive, 10);
    EXPECT_EQ(dos >> 25, 2099u - 1980u);
    EXPECT_EQ(dos & 0x1F, 29u);  // 59 seconds are stored as 58

    const Bytes commented = zipSync(ZipEntries{{"x", {}}}, {.comment = "\xE2\x82\xAC"});
    // The comment itself is kept in the central directory, but the flag it causes must appear in
    // the local header as well.
    EXPECT_EQ(commented[6] | commented[7] << 8, 0x0800);

    EXPECT_EQ(failure([] { zipSync(ZipEntries{{"x", {}}}, {.mtime = localTime(1979, 12, 31, 12, 0, 0)}); }),
              "EBADDATE: date not in range 1980-2099");
    // Name and extra lengths are 16-bit fields, so 65535 is the most they can hold and 65536 is
    // the first size to be refused.
    EXPECT_EQ(failure([] { zipSync(ZipEntries{{std::string(65536, 'n'), {}}}); }),
              "ENAMETOOLONG: filename too long");
    EXPECT_EQ(failure([] { zipSync(ZipEntries{{"x", {}}}, {.extra = std::map<std::uint16_t, Bytes>{{1, Bytes(65536)}}}); }),
              "EEXTRATOOLONG: extra field too long");
}

TEST(ZipWrite, RefusesWhatNeedsZip64) {
    ZipTree many(kZipMaxEntries + 1, ZipTreeItem{"f", Bytes{}, {}});
    // The names must differ, since the reader merges duplicates and the count at the end would
    // come out too low.
    for (std::size_t i = 0; i < many.size(); ++i) many[i].name = std::to_string(i);
    EXPECT_THAT(failure([&] { zipSync(many, {.level = 0}); }), testing::StartsWith("Error zip/too-large: zip: "));
    // Dropping one item lands exactly on the limit, which must still work.
    many.pop_back();
    EXPECT_EQ(unzipSync(zipSync(many, {.level = 0})).size(), kZipMaxEntries);
}

TEST(ZipRead, EndRecordSearch) {
    const Bytes empty = zipSync(ZipEntries{});
    ASSERT_EQ(empty.size(), 22u);
    EXPECT_TRUE(unzipSync(empty).empty());

    // The end record may stand at most 65,559 bytes before the end.
    Bytes padded = empty;
    // The padding goes after the record, so the record itself stays at offset 0 and the array's
    // size is its distance from the end. One more byte puts it out of reach.
    padded.resize(65559);
    EXPECT_TRUE(unzipSync(padded).empty());
    padded.push_back(0);
    EXPECT_EQ(failure([&] { unzipSync(padded); }), "EBADFORMAT: invalid zip data");

    // 21 bytes are one short of the smallest end record. The 1000 zeros below are long enough but
    // contain no signature.
    EXPECT_EQ(failure([] { unzipSync(Bytes(21)); }), "EBADFORMAT: invalid zip data");
    EXPECT_EQ(failure([] { unzipSync(Bytes(1000)); }), "EBADFORMAT: invalid zip data");

    // A count of 0 ends the read at once, whatever the other fields say.
    Bytes zeroCount = oneStoredEntry();
    // This is the count for this disk; the total two bytes further on still says 1. The bad
    // directory offset must not be followed either.
    put16(zeroCount, kEnd + 8, 0);
    put32(zeroCount, kEnd + 16, 0xFFFFFFF0);
    EXPECT_TRUE(unzipSync(zeroCount).empty());
}

// Every field that points or counts past the end fails cleanly.
TEST(ZipRead, RecordsRunningPastTheEndAreInvalid) {
    // Each case overwrites one field of the 105-byte archive. Compressed size 80, for example,
    // would end at 31 + 80 = 111, and a second entry would need a 46-byte header at 83, where 22
    // bytes remain. The offset near 4 GiB catches 32-bit sums that wrap: 0xFFFFFFF0 + 30 would
    // come out as 14. A size of 0xFFFFFFFF says that the real one is in a ZIP64 extra field, which
    // this archive lacks.
    struct Case {
        const char* what;
        std::size_t at;
        int width;
        std::uint32_t value;
    } cases[] = {
        {"directory offset", kEnd + 16, 4, 100},
        {"entry count", kEnd + 8, 2, 2},
        {"name length", kCentral + 28, 2, 60},
        {"extra length", kCentral + 30, 2, 60},
        {"comment length", kCentral + 32, 2, 60},
        {"local header offset", kCentral + 42, 4, 90},
        {"local header offset near 4 GiB", kCentral + 42, 4, 0xFFFFFFF0},
        {"local name length", 26, 2, 0xFFFF},
        {"compressed size", kCentral + 20, 4, 80},
        {"ZIP64 size without its extra field", kCentral + 20, 4, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        // Built afresh for each case, so that one damaged field can't hide behind another.
        Bytes archive = oneStoredEntry();
        if (c.width == 2) put16(archive, c.at, c.value);
        else put32(archive, c.at, c.value);
        EXPECT_EQ(failure([&] { unzipSync(archive); }), "EBADFORMAT: invalid zip data") << c.what;
    }
}

TEST(ZipRead, Zip64FieldsAreReadFromTheExtraField) {
    // Rebuild the one-entry archive with the sizes moved into a ZIP64 extra
    // field and a ZIP64 end record with locator.
    const Bytes data = bytesOf("hello");
    Bytes a;
    auto add = [&](std::initializer_list<std::pair<int, std::uint64_t>> fields) {
        for (auto [size, value] : fields)
            for (int i = 0; i < size; ++i) a.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    const std::uint32_t crc = crc32(data);
    add({{4, 0x04034B50}, {2, 45}, {2, 0}, {2, 0}, {4, 0}, {4, crc}, {4, 5}, {4, 5}, {2, 1}, {2, 0}, {1, 'z'}});
    a.insert(a.end(), data.begin(), data.end());
    const std::size_t central = a.size();
    // The two sizes and the local header offset are all ones, which sends the reader to the extra
    // field. Its length is 4 for an empty field plus 4 + 24 for the ZIP64 one.
    add({{4, 0x02014B50}, {2, 45}, {2, 45}, {2, 0}, {2, 0}, {4, 0}, {4, crc}, {4, 0xFFFFFFFF}, {4, 0xFFFFFFFF},
         {2, 1}, {2, 4 + 4 + 24}, {2, 0}, {2, 0}, {2, 0}, {4, 0}, {4, 0xFFFFFFFF}, {1, 'z'}});
    add({{2, 0x5455}, {2, 0}});  // an unrelated field first; the walk must pass it
    // The order is set by the format: original size, compressed size, then the offset of the local
    // header.
    add({{2, 1}, {2, 24}, {8, 5}, {8, 5}, {8, 0}});
    const std::size_t directorySize = a.size() - central;
    const std::size_t zip64End = a.size();
    // The record states its own size without the first 12 bytes, hence 44 for a record of 56. The
    // locator after it gives the record's position, and the plain end record holds only overflow
    // markers.
    add({{4, 0x06064B50}, {8, 44}, {2, 45}, {2, 45}, {4, 0}, {4, 0}, {8, 1}, {8, 1}, {8, directorySize}, {8, central}});
    add({{4, 0x07064B50}, {4, 0}, {8, zip64End}, {4, 1}});
    add({{4, 0x06054B50}, {2, 0}, {2, 0}, {2, 0xFFFF}, {2, 0xFFFF}, {4, 0xFFFFFFFF}, {4, 0xFFFFFFFF}, {2, 0}});
    const ZipEntries entries = unzipSync(a);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, "z");
    EXPECT_EQ(entries[0].second, data);

    // The same field cut short fails instead of reading past it.
    Bytes cut = a;
    // Skips the 46-byte header, the 1-byte name, the 4-byte unrelated field and the 2-byte ID to
    // reach the length. 16 bytes leave room for both sizes but not for the offset that is also
    // needed.
    put16(cut, central + 46 + 1 + 4 + 2, 16);  // the ID 1 field now claims 16 bytes
    EXPECT_EQ(failure([&] { unzipSync(cut); }), "EBADFORMAT: invalid zip data");
}

TEST(ZipRead, UnsafePathsFailBeforeTheFilter) {
    // A name is refused for a leading slash, a drive letter followed by a slash, or a segment that
    // is exactly "..", with backslashes counting as slashes. So "a..b" and "..." pass, as do
    // "C:x", which has no slash, and "1:/x", where the drive isn't a letter.
    const char* unsafe[] = {"/etc/passwd", "C:/x", "c:\\x", "\\\\host\\share", "a/../b", "..", "a\\..", "x/.."};
    const char* safe[] = {"...", "a/.../b", "a..b", "..a", "", "C:x", "1:/x", "./a"};
    for (const char* name : unsafe) {
        const Bytes archive = zipSync(ZipEntries{{name, bytesOf("x")}}, {.level = 0});
        std::string read = name;  // as the reader reports it, with "/" for "\\"
        std::replace(read.begin(), read.end(), '\\', '/');
        // The filter rejects everything, so an error can only come from a path check that runs
        // before it.
        EXPECT_EQ(failure([&] { unzipSync(archive, {.filter = [](const ZipEntryInfo&) { return false; }}); }),
                  "EUNSAFEPATH: zip-slip: unsafe entry path \"" + read + "\"")
            << name;
        EXPECT_EQ(unzipSync(archive, {.safe = false}).size(), 1u) << name;
    }
    for (const char* name : safe) EXPECT_FALSE(isUnsafeZipPath(name)) << name;
}

TEST(ZipRead, NamesAreDecodedByTheirFlag) {
    Bytes archive = zipSync(ZipEntries{{"caf\xC3\xA9\\x", {}}}, {.level = 0});
    // As written the UTF-8 flag is set; without it each byte is one character.
    EXPECT_EQ(unzipSync(archive)[0].first, "caf\xC3\xA9/x");
    put16(archive, 6, 0);
    // The name is 7 bytes long and the entry empty, so the central header starts at 30 + 7 = 37,
    // with its flags 8 bytes in. Read one byte per character, C3 A9 becomes U+00C3 and U+00A9,
    // four bytes in UTF-8.
    put16(archive, 37 + 8, 0);  // central header flags
    EXPECT_EQ(unzipSync(archive)[0].first, "caf\xC3\x83\xC2\xA9/x");
    // A Latin-1 name: one character per byte without the flag, U+FFFD with it.
    Bytes latin = zipSync(ZipEntries{{"cafX", {}}}, {.level = 0});
    latin[33] = latin[34 + 46 + 3] = 0xE9;
    EXPECT_EQ(unzipSync(latin)[0].first, "caf\xC3\xA9");
    // Only the central flag is set here while the local one stays clear, so the result also shows
    // that the central header decides how the name is decoded.
    put16(latin, 34 + 8, 0x0800);
    EXPECT_EQ(unzipSync(latin)[0].first, "caf\xEF\xBF\xBD");
}

TEST(ZipRead, ChecksumsSizesAndLimits) {
    Bytes corrupt = oneStoredEntry();
    // Flipping the lowest bit turns "h" into "i". The entry is stored, so the change reaches the
    // output as it is.
    corrupt[31] ^= 1;  // first data byte
    EXPECT_EQ(failure([&] { unzipSync(corrupt); }),
              "ECHECKSUM: zip: incorrect data check (CRC-32 or size mismatch) for \"a\"");
    EXPECT_EQ(textOf(unzipSync(corrupt, {.verify = false})[0].second), "iello");

    // A deflated entry declared shorter or longer than what it inflates to.
    const Bytes text = bytesOf(std::string(1000, 'q') + "end");
    Bytes deflated = zipSync(ZipEntries{{"d", text}});
    // Without an archive comment the end record is the last 22 bytes, and the directory offset at
    // its byte 16 is 6 from the end.
    const std::size_t central = get32(deflated, deflated.size() - 6);
    Bytes shortDeclared = deflated;
    // The text has 1003 bytes. Declaring 1002 fails while inflating, when the output outgrows its
    // buffer; declaring 1004 inflates fully and fails in the check afterwards. With that check
    // off, the result has the real 1003 bytes, without padding.
    put32(shortDeclared, central + 24, 1002);
    EXPECT_EQ(failure([&] { unzipSync(shortDeclared); }), "EBADSTREAM: output exceeds provided buffer");
    Bytes longDeclared = deflated;
    put32(longDeclared, central + 24, 1004);
    EXPECT_THAT(failure([&] { unzipSync(longDeclared); }), testing::StartsWith("ECHECKSUM: "));
    EXPECT_EQ(unzipSync(longDeclared, {.verify = false})[0].second, text);
    // A size no DEFLATE stream of this length could reach gets no buffer of that size.
    Bytes huge = deflated;
    put32(huge, central + 24, 0xFFFFFFF0);
    EXPECT_THAT(failure([&] { unzipSync(huge); }), testing::StartsWith("ECHECKSUM: "));

    Bytes method = oneStoredEntry();
    // Only the central header's method is changed, so that is the one the reader goes by.
    put16(method, kCentral + 10, 12);
    EXPECT_EQ(failure([&] { unzipSync(method); }), "EBADMETHOD: unknown compression type 12");

    // maxOutput counts declared sizes across entries, skipped entries excluded.
    const Bytes two = zipSync(ZipEntries{{"a", Bytes(10)}, {"b", Bytes(10)}});
    EXPECT_EQ(unzipSync(two, {.maxOutput = 20}).size(), 2u);
    // The limit is inclusive: 10 + 10 fits into 20. With 19, "a" passes and the sum breaks the
    // limit at "b", which the message names.
    EXPECT_EQ(failure([&] { unzipSync(two, {.maxOutput = 19}); }),
              "EMAXOUT: zip: output limit exceeded (maxOutput) at \"b\"");
    auto onlyB = [](const ZipEntryInfo& info) { return info.name == "b"; };
    EXPECT_EQ(unzipSync(two, {.filter = onlyB, .maxOutput = 10}).size(), 1u);
}

// Two central entries sharing one local entry (the "overlapping files" zip
// bomb) are refused.
TEST(ZipRead, OverlappingEntriesAreInvalid) {
    Bytes archive = oneStoredEntry();
    // A separate copy, because a vector can't insert a range of its own elements. The 47 bytes go
    // in before the end record, which moves from 83 to 130. The directory still starts at 36, and
    // both headers point to local offset 0.
    const Bytes central(archive.begin() + kCentral, archive.begin() + kEnd);
    archive.insert(archive.begin() + kEnd, central.begin(), central.end());
    const std::size_t end = kEnd + central.size();
    put16(archive, end + 8, 2);
    put16(archive, end + 10, 2);
    put32(archive, end + 12, static_cast<std::uint32_t>(2 * central.size()));
    EXPECT_EQ(failure([&] { unzipSync(archive); }), "EBADFORMAT: invalid zip data");
    // Lets through the first entry it is asked about. An overlap counts only between entries that
    // are actually read, so the archive opens once the second is skipped.
    auto onlyFirst = [n = 0](const ZipEntryInfo&) mutable { return n++ == 0; };
    EXPECT_EQ(unzipSync(archive, {.filter = onlyFirst}).size(), 1u);
}

TEST(ZipRead, LaterDuplicateReplacesBytesInPlace) {
    // A tree keeps both items called "x", so the archive really has three entries and the merging
    // happens in the reader.
    ZipTree tree;
    tree.push_back({"x", bytesOf("1"), {}});
    tree.push_back({"y", bytesOf("2"), {}});
    tree.push_back({"x", bytesOf("3"), {}});
    ZipEntries entries = unzipSync(zipSync(tree));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first, "x");
    EXPECT_EQ(textOf(entries[0].second), "3");

    // Released items keep that order, and the table is left empty.
    auto items = entries.release();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].first + textOf(items[0].second) + items[1].first + textOf(items[1].second), "x3y2");
    EXPECT_TRUE(entries.empty());
    // Looks the name up as well, so a lookup that still knew released entries would show.
    EXPECT_FALSE(entries.contains("x"));
}

TEST(ZipStreams, StreamedAndWholeEntriesReadBack) {
    Bytes out;
    int finals = 0;
    ZipStream stream({.mtime = localTime(2020, 1, 1, 0, 0, 0)}, [&](std::span<const std::uint8_t> b, bool final) {
        out.insert(out.end(), b.begin(), b.end());
        // Adds 1 for a call marked final, so the total shows that the end was signalled exactly
        // once in the whole stream.
        finals += final;
    });
    stream.add("whole.txt", bytesOf("whole"), {.level = 0});
    const std::size_t streamedHeader = out.size();
    auto deflated = stream.openEntry("streamed.txt");
    // Both refusals must leave the open entry intact, as the pushes that follow still go into it
    // and have to read back.
    EXPECT_EQ(failure([&] { stream.add("x", {}); }), "Error : ZipStream: an entry is still open");
    EXPECT_EQ(failure([&] { stream.finalize(); }), "Error : ZipStream: an entry is still open");
    std::string expected;
    // The pieces grow from 7 bytes to over 1800, so input arrives in uneven sizes.
    for (int i = 0; i < 50; ++i) {
        const std::string piece = "chunk " + std::to_string(i) + std::string(i * 37, 'x');
        expected += piece;
        deflated.push(bytesOf(piece));
    }
    deflated.push({}, true);
    EXPECT_EQ(failure([&] { deflated.push(bytesOf("late")); }), "Error : ZipStream entry already finalized");
    auto stored = stream.openEntry("stored.txt", {.level = 0});
    stored.push(bytesOf("ab"));
    stored.push(bytesOf("c"), true);
    stream.finalize();
    EXPECT_EQ(finals, 1);

    EXPECT_EQ(out[streamedHeader + 6], 0x08);  // data descriptor flag, zero CRC and sizes
    // The CRC field at offset 14 is written before the data has been seen, so it stays zero and
    // the real value follows the data.
    EXPECT_EQ(get32(out, streamedHeader + 14), 0u);
    const ZipEntries entries = unzipSync(out);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(textOf(*entries.find("whole.txt")), "whole");
    EXPECT_EQ(textOf(*entries.find("streamed.txt")), expected);
    EXPECT_EQ(textOf(*entries.find("stored.txt")), "abc");

    // The reader hands the same entries over in order once the input is complete.
    std::vector<std::string> seen;
    ZipStreamReader reader({}, [&](const std::string& name, const Bytes& bytes, bool last) {
        seen.push_back(name + "=" + std::to_string(bytes.size()) + (last ? "!" : ""));
    });
    // Steps of 100 bytes cut through headers and data alike. Nothing may be handed over before the
    // final push, and only the last entry carries the "!" mark.
    for (std::size_t at = 0; at < out.size(); at += 100)
        reader.push(std::span(out).subspan(at, std::min<std::size_t>(100, out.size() - at)));
    EXPECT_TRUE(seen.empty());
    reader.push({}, true);
    EXPECT_EQ(seen, (std::vector<std::string>{"whole.txt=5", "streamed.txt=" + std::to_string(expected.size()),
                                              "stored.txt=3!"}));
}

TEST(ZipStreams, DeferredFormsCompleteWithResultOrError) {
    ZipTree tree;
    tree.push_back({"f", bytesOf("deferred"), {}});
    auto written = zip(std::move(tree));
    auto read = unzip(written.get());
    EXPECT_EQ(textOf(read.get()[0].second), "deferred");
    auto broken = unzip(Bytes(3));
    // Only get() is inside the check, so the call to unzip() itself must return normally and keep
    // the error for later.
    EXPECT_THROW(broken.get(), CompressionError);
}

// A deferred entry is screened and counted like the others, then streams
// the bytes that unzipSync gives, in pieces; a wrong CRC fails at its end.
TEST(ZipRead, DeferredEntriesStreamTheirBytes) {
    std::string big;
    for (int i = 0; i < 200000; ++i) big += "row " + std::to_string(i % 977) + ";";
    // Covers both ways of streaming, a stored entry and a deflated one. The text is over a million
    // bytes long, enough to expect more than one piece.
    for (int level : {0, 6}) {
        const Bytes archive = zipSync(ZipEntries{{"small", bytesOf("s")}, {"big", bytesOf(big)}},
                                      ZipEntryOptions{.level = level});
        UnzipOptions options;
        options.defer = [](const ZipEntryInfo& entry) { return entry.name == "big"; };
        const ZipEntries entries = unzipSync(archive, options);
        // The deferred entry is missing from the ordinary ones and is listed separately.
        ASSERT_EQ(entries.size(), 1u);
        ASSERT_EQ(entries.deferred().size(), 1u);
        Bytes streamed;
        std::size_t pieces = 0;
        inflateEntry(entries.deferred()[0], [&](std::span<const std::uint8_t> piece) {
            streamed.insert(streamed.end(), piece.begin(), piece.end());
            ++pieces;
        });
        EXPECT_EQ(streamed, bytesOf(big));
        EXPECT_GT(pieces, 1u);

        // The big entry alone would fit this limit exactly; the one byte of "small" exceeds it,
        // which proves that deferred sizes are counted.
        options.maxOutput = big.size();
        EXPECT_THROW(unzipSync(archive, options), CompressionError);

        ZipDeferred wrong = entries.deferred()[0];
        wrong.crc ^= 1;
        EXPECT_THROW(inflateEntry(wrong, [](std::span<const std::uint8_t>) {}), CompressionError);
        EXPECT_NO_THROW(inflateEntry(wrong, [](std::span<const std::uint8_t>) {}, false));
        // The declared size is enforced even with the checksum turned off: one byte less than the
        // stream holds must still throw.
        wrong.originalSize -= 1;
        EXPECT_THROW(inflateEntry(wrong, [](std::span<const std::uint8_t>) {}, false), CompressionError);
    }
}

}  // namespace
