// The document reader: opens a PDF file (decrypting it when it must) and
// gives the catalog, the pages, the trailer, the cross-reference index, the
// losses met, and a resolver that reads, decrypts and caches objects on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "fw/byte_source.h"
#include "fw/json.h"
#include "pdf/file_view.h"
#include "pdf/filters.h"
#include "pdf/object.h"
#include "pdf/pages.h"
#include "pdf/security.h"
#include "pdf/xref_index.h"

namespace qor::pdf {

struct ReadOptions {
    std::optional<std::string> password;  // opens an encrypted file as user or owner (bytes as given)
    bool emptyPassword = true;            // false: never try the empty password silently
    bool allowEncrypted = false;          // open an encrypted file without decrypting anything
    bool recoverXref = true;              // false: a damaged index fails instead of being rebuilt
    bool legacyRc4 = false;               // open revisions 2 and 3 (RC4); the library entry sets it
    std::size_t sourceWindow = kDefaultSourceWindow;  // first window read of a byte source
    FilterOptions filters;                // output limit of each decoding stage

    // From a request record: `password` (text), `emptyPassword`,
    // `allowEncrypted`, `recoverXref`, `legacyRc4` (booleans), `sourceWindow`
    // (an integer of at least 16). Fails with a ContractError for a member
    // of the wrong type.
    static ReadOptions fromJson(const fw::Json& options);
};

struct Info {
    std::optional<std::string> title, author, subject, keywords, creator, producer, creationDate, modDate, trapped;
};

// What the decryptor in force is, for summaries.
struct EncryptionSummary {
    std::int64_t v = 0;
    std::int64_t revision = 0;
    std::string method;  // of streams: "Identity", "V2", "AESV2", "AESV3"
    bool decrypted = false;
    bool owner = false;
};

inline constexpr std::size_t kMaxObjectsBeingRead = 32;  // nesting of reads through /Length and object streams

class Document {
public:
    std::string version;
    std::size_t headerEnd = 0;
    Catalog catalog;
    std::vector<Page> pages;
    Trailer trailer;
    XrefIndex xref;
    std::vector<Loss> losses;
    std::optional<EncryptionSummary> encryption;

    // The object a reference names (read on first use, then cached); any
    // other object as it is.
    Object resolve(const Object& object);
    Object resolveRef(const Ref& ref);
    // The same without keeping what is read: for one pass over many objects
    // that are not asked for again (the structure tree), whose cache would
    // otherwise hold every one of them.
    Object resolveOnce(const Object& object);
    // Whether a reference was found to name a free object.
    bool isFree(std::int64_t num) const { return freeObjects_.contains(num); }

    std::optional<Info> info();
    // The page's content streams decoded and joined with LF.
    std::vector<std::uint8_t> pageContents(std::size_t index);
    Decoded decode(const Object& stream) { return decodeStream(resolve(stream), filterOptions_); }
    // The title: XMP dc:title of the catalog's /Metadata first, then /Info /Title.
    std::optional<std::string> title();

private:
    friend std::shared_ptr<Document> readDocument(std::span<const std::uint8_t>, const ReadOptions&);
    friend std::shared_ptr<Document> readDocument(std::shared_ptr<fw::ByteSource>, const ReadOptions&);
    static std::shared_ptr<Document> open(const FileView& file, const ReadOptions& options);
    struct Cached {
        Object value;
        std::size_t offset = 0;
        std::optional<std::int64_t> objStm;
    };

    Object readEntry(const Ref& ref);
    Object readCompressed(const Ref& ref, const XrefEntry& entry);
    Object readAt(const Ref& ref, const XrefEntry& entry);
    void lossOnce(std::set<std::int64_t>& reported, std::int64_t num, Loss loss);

    FileView file_;
    FilterOptions filterOptions_;
    std::unique_ptr<Decryptor> decryptor_;
    bool encrypted_ = false;
    std::optional<Ref> encryptRef_;
    std::map<Ref, Cached> cache_;
    std::map<std::int64_t, std::shared_ptr<const std::vector<ObjStmMember>>> objStms_;
    std::set<std::int64_t> freeObjects_;
    std::set<std::int64_t> cycleReported_, fallbackReported_, freeReported_;
    std::vector<Ref> reading_;
    bool keepReads_ = true;
};

// Opens a PDF file held in memory; the bytes must outlive the document.
// Fails with a PdfError: a ParseError for a malformed file, an
// EncryptionError for one that cannot be decrypted, a ContractError for bad
// options.
std::shared_ptr<Document> readDocument(std::span<const std::uint8_t> bytes, const ReadOptions& options = {});
// Opens a PDF file read through windows of the source (the document keeps
// the source); fails as above, and with "pdf/document/source-window" for an
// object longer than the largest window or "pdf/document/bad-source-read"
// for a read that returns fewer bytes than asked.
std::shared_ptr<Document> readDocument(std::shared_ptr<fw::ByteSource> source, const ReadOptions& options = {});
// A temporary buffer would be gone while the document still views it.
std::shared_ptr<Document> readDocument(std::vector<std::uint8_t>&& bytes, const ReadOptions& options = {}) = delete;

}  // namespace qor::pdf
