/*
 * Opens a PDF from bytes or a byte source and reads its objects when they are asked for.
 * Document::open reads the header, then the xref index, sets up decryption, and only then reads
 * the catalog and the pages, since these may need the key. Later reads go through resolveRef,
 * which answers from the cache or has readEntry choose between readAt and readCompressed. Problems
 * that can be worked around are added to losses; others are thrown.
 */
#include "pdf/document.h"

#include <algorithm>

#include "pdf/parser.h"
#include "pdf/pdf_errors.h"
#include "pdf/syntax.h"
#include "pdf/text_string.h"

namespace qor::pdf {

namespace {

std::string refText(const Ref& ref) { return std::to_string(ref.num) + " " + std::to_string(ref.gen); }

const char* const kEncryptedMessage =
    "document is encrypted (trailer /Encrypt present) and the empty password does not open it \xE2\x80\x94 pass { password } "
    "to decrypt it, or { allowEncrypted: true } to read the raw ciphertext container";

[[noreturn]] void badSourceWindow() {
    throw ContractError("opts.sourceWindow must be an integer of at least " + std::to_string(kMinSourceWindow),
                        "pdf/document/bad-source-window-option");
}

// How much of a byte source the header is looked for in.
constexpr std::size_t kHeaderWindow = 65536;

IndexedFile indexFile(FileView& file, const ReadOptions& options, std::vector<Loss>& losses) {
    try {
        return walkXrefChain(file, losses);
    } catch (const ParseError& error) {
        // Only a ParseError leads to a rebuild; errors of other types pass through. The failure's
        // code goes along to rebuildXref.
        if (!options.recoverXref) throw;
        // The scan reads the whole file, a byte source included.
        return rebuildXref(file.all(), error.code(), losses);
    }
}

// A stream read in a window views it: its data is copied out.
void ownStreamData(Object& value) {
    Stream stream = value.asStream();
    auto owned = std::make_shared<const std::vector<std::uint8_t>>(stream.raw.begin(), stream.raw.end());
    // The view is pointed at the copy before the copy's owner is moved into the stream, since
    // `owned` is empty after the move. Without the copy, raw would refer to memory that goes away
    // with the window.
    stream.raw = *owned;
    stream.owned = std::move(owned);
    value = Object::stream(std::move(stream));
}

// The encryption dictionary with each entry, and each entry of /CF, resolved one level.
Object resolvedEncryptDict(Document& document, const Object& encrypt) {
    // typeEncryptDict is given no way to follow references, so they are replaced here first.
    // Something that is not a dictionary is returned as it is.
    Object dict = document.resolve(encrypt);
    if (!dict.isDict()) return dict;
    std::vector<Dict::Entry> entries;
    for (const auto& [key, value] : dict.asDict().entries()) {
        Object resolved = document.resolve(value);
        // The crypt filters lie one level deeper than the other entries, and each of them may be a
        // reference too.
        if (key == "CF" && resolved.isDict()) {
            std::vector<Dict::Entry> filters;
            for (const auto& [name, filter] : resolved.asDict().entries()) filters.emplace_back(name, document.resolve(filter));
            resolved = Object::dict(Dict(std::move(filters)));
        }
        entries.emplace_back(key, std::move(resolved));
    }
    return Object::dict(Dict(std::move(entries)));
}


}  // namespace

ReadOptions ReadOptions::fromJson(const fw::Json& json) {
    ReadOptions options;
    // A missing or null option keeps its default, here and in the flags below. An empty password
    // is still a password: it makes `options.password` set, which open tells apart from none.
    if (const fw::Json* password = json.find("password"); password && !password->isNull()) {
        if (password->isString()) {
            options.password = password->asString();
        } else if (password->isBinary()) {
            // Binary passwords are taken byte for byte, without any change of encoding.
            options.password = std::string(password->asBinary().begin(), password->asBinary().end());
        } else {
            throw ContractError("opts.password must be a string or a Uint8Array", "pdf/document/bad-password-option");
        }
    }
    auto flag = [&](const char* key, bool& slot, const char* code) {
        const fw::Json* value = json.find(key);
        if (!value || value->isNull()) return;
        if (!value->isBool()) throw ContractError(std::string("opts.") + key + " must be a boolean", code);
        slot = value->asBool();
    };
    flag("emptyPassword", options.emptyPassword, "pdf/document/bad-empty-password-option");
    flag("allowEncrypted", options.allowEncrypted, "pdf/document/bad-allow-encrypted-option");
    flag("recoverXref", options.recoverXref, "pdf/document/bad-recover-xref-option");
    flag("legacyRc4", options.legacyRc4, "pdf/document/bad-legacy-rc4-option");
    if (const fw::Json* window = json.find("sourceWindow"); window && !window->isNull()) {
        if (!window->isInteger() || window->asNumber() < static_cast<double>(kMinSourceWindow)) badSourceWindow();
        // The cap is applied while the value is still a double, because converting one too large
        // for size_t is undefined.
        options.sourceWindow = static_cast<std::size_t>(std::min(window->asNumber(), 1e15));
    }
    // Callers may ask for the faster table-driven AES; there is one
    // (bitsliced) implementation, so the flag is checked and has no effect.
    bool fastCipher = false;
    flag("fastCipher", fastCipher, "pdf/document/bad-fast-cipher-option");
    return options;
}

std::shared_ptr<Document> readDocument(std::span<const std::uint8_t> bytes, const ReadOptions& options) {
    return Document::open(FileView(bytes), options);
}

std::shared_ptr<Document> readDocument(std::shared_ptr<fw::ByteSource> source, const ReadOptions& options) {
    if (!source) throw ContractError("readDocument expects bytes or a byte source", "pdf/document/bad-input");
    // Checked again here because options can be filled in directly, without fromJson.
    if (options.sourceWindow < kMinSourceWindow) badSourceWindow();
    return Document::open(FileView(std::move(source), options.sourceWindow), options);
}

std::shared_ptr<Document> Document::open(const FileView& file, const ReadOptions& options) {
    auto document = std::make_shared<Document>();
    document->file_ = file;
    document->filterOptions_ = options.filters;
    {
        // The window is needed for the header only and is let go at the end of this block.
        Window start = document->file_.head(kHeaderWindow);
        Header header = readHeader(start.bytes);
        document->version = header.version;
        document->headerEnd = header.end;
    }
    IndexedFile indexed = indexFile(document->file_, options, document->losses);
    document->xref = std::move(indexed.index);
    document->trailer = std::move(indexed.trailer);

    const Object& encrypt = document->trailer.encrypt;
    if (!encrypt.isNull()) {
        document->encrypted_ = true;
        // Remembered because the encryption dictionary is itself not encrypted: readAt must leave
        // this one object as it is.
        if (encrypt.isRef()) document->encryptRef_ = encrypt.asRef();
        // Three ways from here: a given password decrypts, allowEncrypted without a password reads
        // the ciphertext, and with neither the empty password is tried.
        if (!options.allowEncrypted && !options.password) {
            EncryptionError prepared(kEncryptedMessage, "pdf/document/encrypted");
            if (!options.emptyPassword) throw prepared;
            ReadOptions withEmpty = options;
            // Setting the password keeps the inner call out of this branch, so open calls itself
            // once at most.
            withEmpty.password = std::string();
            std::shared_ptr<Document> opened;
            try {
                opened = open(file, withEmpty);
            } catch (const std::exception&) {
                // Whatever stopped the second attempt, the caller learns that the document is
                // encrypted and a password is needed.
                throw prepared;
            }
            Object dict = opened->resolve(encrypt);
            const Object& p = dict.get("P");
            // The record goes to the second document, as the first one is dropped. That one has
            // read the file anew and holds its own losses. Permissions are null when P is not an
            // integer.
            opened->losses.push_back({"pdf/document/opened-with-empty-password",
                                      "the document is encrypted; it was opened with the empty password",
                                      fw::Json::Object{{"permissions", p.isInt() ? fw::Json(p.asInt()) : fw::Json()}}});
            return opened;
        }
        // Done without a password too, so that the summary can tell the version and revision of a
        // document read as ciphertext.
        Object dict = resolvedEncryptDict(*document, encrypt);
        EncryptDict typed = typeEncryptDict(dict, document->trailer.id ? document->trailer.id->first : std::string());
        EncryptionSummary summary{typed.v, typed.r, "", false, false};
        if (options.password) {
            document->decryptor_ = Decryptor::open(typed, asBytes(*options.password), {.legacyRc4 = options.legacyRc4});
            // Objects read before the key was known (the dictionary itself) stay as read.
            summary.revision = document->decryptor_->revision();
            summary.method = methodName(document->decryptor_->streamMethod());
            summary.decrypted = true;
            summary.owner = document->decryptor_->openedAsOwner();
            // Resolving the dictionary may have cached other objects while there was no decryptor,
            // with their strings still encrypted. They are dropped and will be decrypted when next
            // read. objStms_ needs no such step, since readCompressed refuses to work before the
            // decryptor exists.
            for (auto it = document->cache_.begin(); it != document->cache_.end();) {
                it = document->encryptRef_ && it->first == *document->encryptRef_ ? std::next(it) : document->cache_.erase(it);
            }
        }
        document->encryption = summary;
    }

    const Ref root = document->trailer.root;
    Object catalog = document->resolveRef(root);
    // Asked after the read, because readEntry is what finds out that an object is free. For the
    // catalog this is an error, while other free objects read as null.
    if (document->isFree(root.num)) {
        throwParse("pdf/document/free-object", "object " + std::to_string(root.num) + " is free");
    }
    document->catalog = typeCatalog(catalog);
    // A kid naming a free object is an empty node: the other pages remain.
    Resolver treeResolver = [&](const Object& object) {
        Object value = document->resolve(object);
        if (object.isRef() && value.isNull() && document->isFree(object.asRef().num)) {
            Dict empty;
            empty.set("Type", Object::name("Pages"));
            empty.set("Kids", Object::array({}));
            return Object::dict(std::move(empty));
        }
        return value;
    };
    for (const Ref& ref : walkPageTree(document->catalog.pages, treeResolver)) {
        Object node = treeResolver(Object::ref(ref.num, ref.gen));
        // The same resolver is used again, so a free kid shows up here as the Pages node made
        // above and gives no page.
        if (node.get("Type").isName("Pages")) continue;  // a free kid
        document->pages.push_back(typePage(node, ref));
    }
    return document;
}

// ---------------------------------------------------------------- resolving

Object Document::resolve(const Object& object) { return object.isRef() ? resolveRef(object.asRef()) : object; }

Object Document::resolveOnce(const Object& object) {
    // Puts the old setting back on every way out, a thrown error included.
    struct Restore {
        bool& keep;
        bool was;
        ~Restore() { keep = was; }
    } restore{keepReads_, keepReads_};
    // Holds for the objects read along the way too: none of them enters cache_. Objects already
    // there are still used, and a decoded object stream is kept in objStms_ all the same.
    keepReads_ = false;
    return resolve(object);
}

void Document::lossOnce(std::set<std::int64_t>& reported, std::int64_t num, Loss loss) {
    // The set is keyed by object number alone, so different generations of one object share a
    // single record.
    if (reported.insert(num).second) losses.push_back(std::move(loss));
}

Object Document::resolveRef(const Ref& ref) {
    if (auto cached = cache_.find(ref); cached != cache_.end()) return cached->second.value;
    // reading_ holds the chain of objects whose reads have not finished. A stream whose Length
    // refers to the stream itself would come back here without end; the inner read gets null
    // instead. That null is not cached, so the outer read can still store the real value.
    if (std::find(reading_.begin(), reading_.end(), ref) != reading_.end()) {
        lossOnce(cycleReported_, ref.num,
                 {"pdf/document/reference-cycle",
                  "object " + refText(ref) + " is referenced while it is being read; the reference reads as null",
                  fw::Json::Object{{"object", ref.num}}});
        return Object();
    }
    // Each object being read takes up call stack, so a long chain of references has to stop before
    // the stack runs out.
    if (reading_.size() >= kMaxObjectsBeingRead) {
        throwParse("pdf/document/resolve-too-deep", "object " + refText(ref) + " nests more than 32 objects being read",
                   fw::Json::Object{{"object", ref.num}});
    }
    reading_.push_back(ref);
    // Removes the entry when the read throws as well; otherwise later reads of the object would
    // look like a cycle.
    struct Pop {
        std::vector<Ref>& stack;
        ~Pop() { stack.pop_back(); }
    } pop{reading_};
    return readEntry(ref);
}

Object Document::readEntry(const Ref& ref) {
    auto found = xref.entries.find(ref.num);
    // An object number the index does not know is an error here, unlike a free one, which reads as
    // null.
    if (found == xref.entries.end()) {
        throwParse("pdf/document/missing-xref", "object " + refText(ref) + " not in xref", fw::Json::Object{{"object", ref.num}});
    }
    // A copy, so that falling back to an older entry below leaves the index unchanged.
    XrefEntry entry = found->second;
    if (entry.free()) {
        const XrefEntry* older = nullptr;
        for (const XrefSection& section : xref.sections) {
            auto defined = section.shadowed.find(ref.num);
            // The first section with a usable entry wins. Shadowed entries that are free
            // themselves are passed over.
            if (defined != section.shadowed.end() && !defined->second.free()) {
                older = &defined->second;
                break;
            }
        }
        if (!older) {
            lossOnce(freeReported_, ref.num,
                     {"pdf/document/free-object", "object " + std::to_string(ref.num) + " is free in every xref section; read as null",
                      fw::Json::Object{{"object", ref.num}}});
            // Kept for the checks in open, which treat a free object differently from one whose
            // value is null. The null is not cached, so each later read comes through here again
            // and lossOnce keeps the record single.
            freeObjects_.insert(ref.num);
            return Object();
        }
        lossOnce(fallbackReported_, ref.num,
                 {"pdf/document/free-entry-fallback",
                  "object " + std::to_string(ref.num) + " is free in the newest xref section; resolved through an older section that defines it",
                  fw::Json::Object{{"object", ref.num}}});
        entry = *older;
    }
    return entry.type == XrefType::Compressed ? readCompressed(ref, entry) : readAt(ref, entry);
}

Object Document::readCompressed(const Ref& ref, const XrefEntry& entry) {
    // The container is encrypted as a whole, so without the key its data could not be decoded.
    if (encrypted_ && !decryptor_) {
        throw EncryptionError("object streams of an encrypted document cannot be read without its password",
                              "pdf/document/objstm-encrypted");
    }
    // The members are parsed together and kept by container number, so that reading a hundred
    // objects from one stream decodes it once.
    auto members = objStms_.find(entry.objStm);
    if (members == objStms_.end()) {
        auto container = xref.entries.find(entry.objStm);
        // Tested before the container is read, since a nested container would lead back into this
        // method.
        if (container != xref.entries.end() && container->second.type == XrefType::Compressed) {
            throwParse("pdf/document/objstm-nested", "object stream " + std::to_string(entry.objStm) + " is itself stored in an object stream");
        }
        Object stream = resolveRef({entry.objStm, 0});
        if (!stream.isStream()) {
            throwParse("pdf/document/objstm-not-stream",
                       "object " + std::to_string(entry.objStm) + " is not a stream and cannot hold compressed objects");
        }
        Decoded decoded = decodeStream(stream, filterOptions_);
        auto parsed = std::make_shared<const std::vector<ObjStmMember>>(parseObjectStream(decoded.bytes, stream));
        members = objStms_.emplace(entry.objStm, std::move(parsed)).first;
    }
    const auto& list = *members->second;
    // The sign is tested before the cast, as a negative index would turn into a huge one. The
    // object number must match as well, so that a wrong index fails instead of giving another
    // object's value.
    if (entry.index < 0 || static_cast<std::uint64_t>(entry.index) >= list.size() ||
        list[static_cast<std::size_t>(entry.index)].num != ref.num) {
        throwParse("pdf/document/objstm-mismatch", "object stream member does not carry the expected object number");
    }
    Object value = list[static_cast<std::size_t>(entry.index)].value;
    // No decryption here: the container was decrypted when readAt read it, and its members carry
    // no encryption of their own.
    if (keepReads_) cache_[ref] = {value, 0, entry.objStm};
    return value;
}

Object Document::readAt(const Ref& ref, const XrefEntry& entry) {
    // An object cannot start at offset 0, where the header belongs, nor at or past the end. Ruling
    // out negative offsets makes the cast below sound.
    if (entry.offset <= 0 || static_cast<std::uint64_t>(entry.offset) >= file_.size()) {
        throwParse("pdf/document/bad-offset", "object " + refText(ref) + " xref offset out of range", fw::Json::Object{{"object", ref.num}});
    }
    auto offset = static_cast<std::size_t>(entry.offset);
    IndirectObject object = file_.parseAt(offset, [&](const Window& window) {
        // Offsets in the index count from the start of the file, the parser's from the start of
        // the window. With a window starting at 4096, an object at 5000 is parsed at 904.
        IndirectObject parsed = parseIndirectFromBytes(window.bytes, static_cast<std::size_t>(offset - window.offset),
                                                       [this](const Ref& length) { return resolveRef(length); });
        // Only a stream in a window that owns its bytes needs the steps below; other values are
        // returned as parsed.
        if (!parsed.value.isStream() || window.owned.empty()) return parsed;
        // Comes before the copy, while the stream's data still lies in the window it is checked
        // against.
        FileView::requireWhole(window, parsed.value, resolve(parsed.value.get("Length")), offset);
        ownStreamData(parsed.value);
        return parsed;
    });
    // Both numbers must agree with the reference. This also has to hold before decryption, which
    // is given `ref` and not the numbers found in the file.
    if (object.num != ref.num || object.gen != ref.gen) {
        throwParse("pdf/document/xref-mismatch", "xref points to a different object",
                   fw::Json::Object{{"object", ref.num}, {"offset", offset}});
    }
    Object value = std::move(object.value);
    bool isEncryptDict = encryptRef_ && *encryptRef_ == ref;
    if (decryptor_ && !isEncryptDict) value = decryptor_->decrypt(value, ref);
    // Stored after decryption, so that a cached value is never decrypted a second time.
    if (keepReads_) cache_[ref] = {value, offset, std::nullopt};
    return value;
}

// ---------------------------------------------------------------- reading

std::optional<Info> Document::info() {
    if (!trailer.info) return std::nullopt;
    Object dict;
    try {
        dict = resolveRef(*trailer.info);
    } catch (const PdfError&) {
        return std::nullopt;
    }
    if (!dict.isDict()) return std::nullopt;
    Info info;
    auto text = [&](const char* key, std::optional<std::string>& slot) {
        // Each entry has its own guard: one that is broken or not a string stays unset and the
        // others are still read.
        try {
            Object value = resolve(dict.get(key));
            if (value.isString()) slot = decodeTextString(value.asString().bytes);
        } catch (const PdfError&) {
        }
    };
    text("Title", info.title);
    text("Author", info.author);
    text("Subject", info.subject);
    text("Keywords", info.keywords);
    text("Creator", info.creator);
    text("Producer", info.producer);
    text("CreationDate", info.creationDate);
    text("ModDate", info.modDate);
    const Object& trapped = dict.get("Trapped");
    // Usually a name; a boolean is accepted too and mapped to the words "True" and "False".
    if (trapped.isName()) info.trapped = latin1ToUtf8(trapped.asName());
    if (trapped.is(ObjType::Bool)) info.trapped = trapped.asBool() ? "True" : "False";
    return info;
}

std::vector<std::uint8_t> Document::pageContents(std::size_t index) {
    if (index >= pages.size()) {
        throw ContractError("no page " + std::to_string(index) + " (the document has " + std::to_string(pages.size()) + ")",
                            "pdf/document/bad-page-index");
    }
    std::vector<std::uint8_t> joined;
    const Page& page = pages[index];
    for (std::size_t i = 0; i < page.contents.size(); ++i) {
        const Ref& ref = page.contents[i];
        Object stream = resolveRef(ref);
        // Unlike info and title, this passes failures on: a page with part of its content left out
        // would look complete.
        if (!stream.isStream()) throwParse("pdf/document/bad-contents", "content " + refText(ref) + " R is not a stream");
        Decoded decoded = decodeStream(stream, filterOptions_);
        // Keeps the last token of one part and the first of the next apart: "q" and "Q" would
        // otherwise join into "qQ". The first part gets no line feed before it.
        if (i) joined.push_back('\n');
        joined.insert(joined.end(), decoded.bytes.begin(), decoded.bytes.end());
    }
    return joined;
}

std::optional<std::string> Document::title() {
    // The metadata packet is asked first. It has a guard of its own, so that a broken packet still
    // leaves the information dictionary to try.
    try {
        Object metadata = resolve(catalog.raw.get("Metadata"));
        if (metadata.isStream()) {
            Decoded packet = decodeStream(metadata, filterOptions_);
            if (auto title = dcTitle(asText(packet.bytes))) return title;
        }
    } catch (const PdfError&) {
    }
    try {
        if (trailer.info) {
            Object dict = resolveRef(*trailer.info);
            const Object& title = dict.get("Title");
            if (title.isString()) {
                std::string text = decodeTextString(title.asString().bytes);
                std::size_t first = text.find_first_not_of(" \t\r\n");
                // Trims both ends: in "  Report " first is 2 and the last letter is at 7, which
                // gives 6 characters. A title of white space alone counts as none.
                if (first != std::string::npos) return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
            }
        }
    } catch (const PdfError&) {
    }
    return std::nullopt;
}

}  // namespace qor::pdf
