/*
 * Reads the structures that locate objects in a PDF: the startxref pointer, classic xref tables
 * with their trailers, cross-reference streams and object streams. Each function takes raw or
 * already decoded bytes and returns plain data, keeping no state between calls. The usual path is
 * locateStartXref, then readStartXref for the offset, then either parseXrefTable and
 * parseTrailerDict or the two stream readers; typeTrailer finally checks the dictionary. Malformed
 * input is reported through throwParse with a stable code, except in locateStartXref, which
 * returns nothing.
 */
#include "pdf/xref.h"

#include <algorithm>

#include "pdf/lexer.h"
#include "pdf/parser.h"
#include "pdf/pdf_errors.h"
#include "pdf/syntax.h"

namespace qor::pdf {

namespace {

fw::Json at(std::size_t offset) { return fw::Json::Object{{"offset", offset}}; }

bool isSpaceOrTab(std::uint8_t b) { return b == ' ' || b == '\t'; }

// The caller must ensure that entry holds from + count bytes. offset is the entry's position in
// the file, so an error points at the exact bad byte. At most ten digits are requested, which fits
// 64 bits.
std::int64_t digits(std::span<const std::uint8_t> entry, std::size_t from, std::size_t count, std::size_t offset) {
    std::int64_t value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (!isDigit(entry[i])) throwParse("pdf/xref/bad-digit", "expected ASCII digit in xref entry", at(offset + i));
        value = value * 10 + (entry[i] - '0');
    }
    return value;
}

}  // namespace

// Takes the last occurrence, because an updated file can hold several. The keyword must start
// within kStartXrefWindow bytes of the end; an earlier one counts as not found.
std::optional<std::size_t> locateStartXref(std::span<const std::uint8_t> bytes) {
    std::ptrdiff_t found = lastIndexOfBytes(bytes, "startxref");
    if (found < 0 || bytes.size() - static_cast<std::size_t>(found) > kStartXrefWindow) return std::nullopt;
    return static_cast<std::size_t>(found);
}

// offset must be where the keyword starts, as locateStartXref returns it. The value is checked for
// its sign only; whether it lies inside the file is left to the code that uses it.
std::size_t readStartXref(std::span<const std::uint8_t> bytes, std::size_t offset) {
    Lexer lexer(bytes, {.start = offset});
    std::optional<Token> keyword = lexer.next();
    if (!keyword || !keyword->isKeyword("startxref")) {
        throwParse("pdf/xref/no-startxref", "startxref keyword not found", at(offset));
    }
    std::optional<Token> value = lexer.next();
    if (!value || value->kind != TokenKind::Int || value->integer < 0) {
        throwParse("pdf/xref/bad-startxref", "startxref must be followed by a non-negative integer", at(offset));
    }
    return static_cast<std::size_t>(value->integer);
}

XrefTable parseXrefTable(std::span<const std::uint8_t> bytes, std::size_t offset) {
    Lexer lexer(bytes, {.start = offset});
    std::optional<Token> keyword = lexer.next();
    if (!keyword || !keyword->isKeyword("xref")) throwParse("pdf/xref/no-xref-keyword", "expected xref keyword", at(offset));
    XrefTable table;
    // Records each kind of accepted deviation once, however many entries show it.
    auto tolerate = [&](const char* shape) {
        if (std::find(table.tolerated.begin(), table.tolerated.end(), shape) == table.tolerated.end()) {
            table.tolerated.emplace_back(shape);
        }
    };
    // Each turn reads one subsection. The first token that is not an integer, normally the trailer
    // keyword, ends the table.
    while (const Token* first = lexer.peek()) {
        if (first->kind != TokenKind::Int) break;
        // The values are copied before next() moves the lexer on, and first is not used after
        // that.
        std::int64_t firstNum = first->integer;
        std::size_t headerAt = first->offset;
        lexer.next();
        std::optional<Token> count = lexer.next();
        if (!count || count->kind != TokenKind::Int || count->integer < 0) {
            throwParse("pdf/xref/bad-subsection-header", "xref subsection header must be `<first> <count>`", at(headerAt));
        }
        // Entries have fixed columns, so from here they are read by byte position and not by
        // token; the lexer is set past them afterwards.
        std::size_t pos = count->end;
        if (pos < bytes.size() && isSpaceOrTab(bytes[pos])) {
            while (pos < bytes.size() && isSpaceOrTab(bytes[pos])) ++pos;
            if (pos >= bytes.size() || isEol(bytes[pos])) tolerate("subsection-header-space");
        }
        // Accepts CR, LF or CR LF after the header, and also no line end at all.
        if (pos < bytes.size() && bytes[pos] == '\r') ++pos;
        if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
        for (std::int64_t i = 0; i < count->integer; ++i) {
            // 19 bytes is the shortest entry accepted. The min matters because pos can end up one
            // past the data: a final 19-byte entry without a line end still advances by 20, and
            // the unsigned subtraction would wrap.
            if (bytes.size() - std::min(pos, bytes.size()) < 19) throwParse("pdf/xref/truncated-entry", "truncated xref entry", at(pos));
            std::span<const std::uint8_t> entry = bytes.subspan(pos, std::min<std::size_t>(20, bytes.size() - pos));
            // Columns 0-9 hold the offset, 11-15 the generation and 17 the flag, so "0000000017
            // 00000 n" is an object in use at offset 17 with generation 0.
            std::int64_t entryOffset = digits(entry, 0, 10, pos);
            std::int64_t gen = digits(entry, 11, 5, pos);
            if (entry[10] != ' ') throwParse("pdf/xref/bad-entry-format", "xref entry missing space at col 10", at(pos));
            if (entry[16] != ' ') throwParse("pdf/xref/bad-entry-format", "xref entry missing space at col 16", at(pos));
            if (entry[17] != 'n' && entry[17] != 'f') throwParse("pdf/xref/bad-entry-flag", "xref entry flag must be n or f", at(pos));
            // An entry is normally 20 bytes with a two-byte ending. If byte 18 ends the line and
            // byte 19 is neither a line end nor a space, byte 19 already belongs to what follows;
            // advancing by 20 would shift every later column.
            bool oneByteEol = isEol(entry[18]) && (entry.size() < 20 || (!isEol(entry[19]) && entry[19] != ' '));
            if (oneByteEol) tolerate("entry-eol-one-byte");
            pos += oneByteEol ? 19 : 20;
            XrefEntry parsed;
            parsed.type = entry[17] == 'f' ? XrefType::Free : XrefType::InUse;
            parsed.offset = entryOffset;
            parsed.gen = gen;
            // If subsections overlap, the later entry replaces the earlier one.
            table.entries[firstNum + i] = parsed;
        }
        lexer.seek(std::min(pos, bytes.size()));
    }
    table.end = lexer.pos();
    return table;
}

TrailerDict parseTrailerDict(std::span<const std::uint8_t> bytes, std::size_t offset) {
    Lexer lexer(bytes, {.start = offset});
    std::optional<Token> keyword = lexer.next();
    if (!keyword || !keyword->isKeyword("trailer")) throwParse("pdf/xref/no-trailer", "expected trailer keyword", at(offset));
    std::size_t dictAt = lexer.pos();
    Object dict;
    try {
        dict = parseObject(lexer);
    } catch (const ParseError&) {
        // Gives a syntax error the same code as a value of the wrong type, and keeps the original
        // exception as the cause.
        throw ParseError("trailer must be a dictionary", "pdf/xref/trailer-not-dict", at(dictAt), std::current_exception());
    }
    if (!dict.isDict()) throwParse("pdf/xref/trailer-not-dict", "trailer must be a dictionary", at(dictAt));
    return {std::move(dict), lexer.pos()};
}

XrefStreamHeader readXrefStreamDict(std::span<const std::uint8_t> bytes, std::size_t offset) {
    // Gives all failures of this function one code, so callers can test for "not an xref stream"
    // without knowing the reason.
    auto fail = [&](const char* reason) {
        throwParse("pdf/xref/not-xref-stream",
                   "no cross-reference stream at offset " + std::to_string(offset) + ": " + reason, at(offset));
    };
    if (offset >= bytes.size()) fail("offset outside the file");
    Lexer lexer(bytes, {.start = offset});
    XrefStreamHeader header;
    try {
        // Declarators are evaluated left to right, so the three tokens are read in file order.
        std::optional<Token> num = lexer.next(), gen = lexer.next(), obj = lexer.next();
        if (!num || !gen || !obj || num->kind != TokenKind::Int || gen->kind != TokenKind::Int || !obj->isKeyword("obj")) {
            fail("no indirect object header");
        }
        header.num = num->integer;
        header.gen = gen->integer;
    } catch (const ParseError& error) {
        // The fail call above throws inside this try block. Its error is passed on as it is, while
        // a lexer error is turned into the common code.
        if (error.code() == "pdf/xref/not-xref-stream") throw;
        fail("no indirect object header");
    }
    try {
        header.dict = parseObject(lexer);
    } catch (const ParseError&) {
        fail("the object does not parse");
    }
    // If the lexer cannot read the next token, next stays null and the test below rejects the
    // object.
    const Token* next = nullptr;
    try {
        next = lexer.peek();
    } catch (const ParseError&) {
    }
    if (!header.dict.get("Type").isName("XRef") || !next || !next->isKeyword("stream")) {
        fail("the object is not a /Type /XRef stream");
    }
    return header;
}

// decoded is the stream's payload after its filters have been undone. The dictionary gives the
// field widths and object ranges, and the records are then read one after another with no
// separators.
XrefStreamSection parseCrossRefStream(std::span<const std::uint8_t> decoded, const Object& dict) {
    if (!dict.isDict()) throwParse("pdf/xrefstm/bad-dict", "XRef stream dict must be a typed dict");
    if (!dict.get("Type").isName("XRef")) throwParse("pdf/xrefstm/wrong-type", "/Type must be /XRef");
    const Object& w = dict.get("W");
    if (!w.isArray() || w.asArray().size() != 3) throwParse("pdf/xrefstm/bad-W", "/W must be a 3-element array");
    std::size_t widths[3];
    for (int i = 0; i < 3; ++i) {
        const Object& item = w.asArray()[i];
        // Wider fields than 8 bytes cannot hold a meaningful offset.
        if (!item.isInt() || item.asInt() < 0 || item.asInt() > 8) {
            throwParse("pdf/xrefstm/bad-W-entry", "/W entries must be non-negative ints");
        }
        widths[i] = static_cast<std::size_t>(item.asInt());
    }
    std::size_t recordSize = widths[0] + widths[1] + widths[2];
    // With a record size of zero no payload would be consumed, and the truncation check could
    // never stop the loop.
    if (recordSize == 0) throwParse("pdf/xrefstm/bad-W-zero", "/W must yield at least one non-zero field");

    const Object& sizeObject = dict.get("Size");
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    const Object& index = dict.get("Index");
    // Without an /Index array, one range from 0 to /Size is used. With one, /Size is not required,
    // and the record count stands in for it at the end.
    if (index.isArray()) {
        const Array& items = index.asArray();
        if (items.size() % 2) throwParse("pdf/xrefstm/bad-Index", "/Index must be an array of (first, count) pairs");
        for (std::size_t i = 0; i < items.size(); i += 2) {
            if (!items[i].isInt() || !items[i + 1].isInt()) throwParse("pdf/xrefstm/bad-Index-entry", "/Index entries must be ints");
            ranges.emplace_back(items[i].asInt(), items[i + 1].asInt());
        }
    } else {
        if (!sizeObject.isInt()) throwParse("pdf/xrefstm/missing-int", "XRef stream dict missing required /Size");
        ranges.emplace_back(0, sizeObject.asInt());
    }

    XrefStreamSection section;
    std::size_t pos = 0;
    std::size_t records = 0;
    // Reads the next field as a big-endian number and advances pos, so the fields must be read in
    // the order 0, 1, 2. The bytes 01 2C give 300. A zero-width field uses up nothing and returns
    // the fallback.
    auto field = [&](int i, std::int64_t fallback) {
        if (widths[i] == 0) return fallback;
        std::uint64_t value = 0;
        for (std::size_t k = 0; k < widths[i]; ++k) value = (value << 8) | decoded[pos++];
        return static_cast<std::int64_t>(value);
    };
    for (const auto& [first, count] : ranges) {
        for (std::int64_t i = 0; i < count; ++i) {
            // Checking a whole record first keeps the reads in field within bounds. pos never
            // passes the end, so the subtraction cannot wrap.
            if (decoded.size() - pos < recordSize) throwParse("pdf/xrefstm/truncated", "truncated xref stream payload");
            // A missing type field means type 1, an object in use; the other two fields default to
            // 0.
            std::int64_t type = field(0, 1), second = field(1, 0), third = field(2, 0);
            XrefEntry entry;
            if (type == 0 || type == 1) {
                entry.type = type == 0 ? XrefType::Free : XrefType::InUse;
                entry.offset = second;
                entry.gen = third;
            } else if (type == 2) {
                entry.type = XrefType::Compressed;
                // For type 2 the fields mean something else: the number of the object stream that
                // holds the object, and its index in there.
                entry.objStm = second;
                entry.index = third;
            } else {
                // A record of unknown type becomes a free entry instead of failing the whole
                // section.
                entry.type = XrefType::Free;
            }
            section.entries[first + i] = entry;
            ++records;
        }
    }
    // records counts every record read, including those that replaced an earlier entry for the
    // same number.
    section.size = sizeObject.isInt() ? sizeObject.asInt() : static_cast<std::int64_t>(records);
    section.trailer = dict;
    return section;
}

std::vector<ObjStmMember> parseObjectStream(std::span<const std::uint8_t> decoded, const Object& dict) {
    const Object& type = dict.get("Type");
    // A missing /Type is accepted; only a different one is an error.
    if (!type.isNull() && !type.isName("ObjStm")) throwParse("pdf/objstm/wrong-type", "/Type must be /ObjStm");
    for (const char* key : {"N", "First"}) {
        if (!dict.get(key).isInt()) throwParse("pdf/objstm/missing-int", std::string("ObjStm dict missing required /") + key);
    }
    std::int64_t n = dict.get("N").asInt();
    std::int64_t first = dict.get("First").asInt();
    if (n < 0) throwParse("pdf/objstm/bad-N", "/N must be non-negative");
    if (first < 0 || static_cast<std::uint64_t>(first) > decoded.size()) {
        throwParse("pdf/objstm/bad-First", "/First out of payload range");
    }
    std::size_t base = static_cast<std::size_t>(first);
    // The header lexer ends at /First, so a header with too few pairs fails here and does not read
    // numbers from the objects behind it.
    Lexer header(decoded, {.end = base});
    std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
    // pairs grows as tokens are found and is not reserved from /N, so an exaggerated /N fails at
    // the first missing pair without a large allocation.
    for (std::int64_t i = 0; i < n; ++i) {
        std::optional<Token> num = header.next(), offset = header.next();
        if (!num || !offset || num->kind != TokenKind::Int || offset->kind != TokenKind::Int) {
            throwParse("pdf/objstm/bad-pair", "ObjStm header expects N pairs of integers");
        }
        pairs.emplace_back(num->integer, offset->integer);
    }
    std::vector<ObjStmMember> members;
    members.reserve(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        // Offsets count from /First, and a member ends where the next begins. With /First 10,
        // offsets 0 and 5 and 30 bytes of data, the members cover 10-15 and 15-30.
        std::int64_t start = first + pairs[i].second;
        std::int64_t end = i + 1 < pairs.size() ? first + pairs[i + 1].second : static_cast<std::int64_t>(decoded.size());
        // The end < start test requires offsets in ascending order; equal ones pass and give the
        // first member an empty span.
        if (pairs[i].second < 0 || end < start || end > static_cast<std::int64_t>(decoded.size())) {
            throwParse("pdf/objstm/bad-offset", "ObjStm member offset out of range", fw::Json::Object{{"member", i}});
        }
        // Each member gets its own bounded lexer, so an unfinished object cannot run on into its
        // neighbour.
        Lexer member(decoded, {.start = static_cast<std::size_t>(start), .end = static_cast<std::size_t>(end)});
        members.push_back({pairs[i].first, parseObject(member)});
    }
    return members;
}

// Only /Size and /Root are required. /Info, /Prev and /ID are used when they have the expected
// type and otherwise left at their defaults, without an error. The whole dictionary is kept in raw
// for other keys.
Trailer typeTrailer(const Object& dict) {
    if (!dict.isDict()) throwParse("pdf/trailer/not-dict", "trailer is not a dictionary");
    const Object& size = dict.get("Size");
    if (!size.isInt() || size.asInt() < 0) throwParse("pdf/trailer/missing-size", "trailer is missing required /Size entry");
    const Object& root = dict.get("Root");
    if (!root.isRef()) throwParse("pdf/trailer/missing-root", "trailer is missing required /Root indirect reference");
    Trailer trailer;
    trailer.size = size.asInt();
    trailer.root = root.asRef();
    trailer.raw = dict;
    if (dict.get("Info").isRef()) trailer.info = dict.get("Info").asRef();
    if (dict.get("Prev").isInt()) trailer.prev = dict.get("Prev").asInt();
    trailer.encrypt = dict.get("Encrypt");
    const Object& id = dict.get("ID");
    // /ID is taken only as a complete pair of strings; a single string or a mixed array leaves it
    // unset.
    if (id.isArray() && id.asArray().size() == 2 && id.asArray()[0].isString() && id.asArray()[1].isString()) {
        trailer.id = {id.asArray()[0].asString().bytes, id.asArray()[1].asString().bytes};
    }
    return trailer;
}

}  // namespace qor::pdf
