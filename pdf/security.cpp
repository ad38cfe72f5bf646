/*
 * Unlocks a password-protected PDF and decrypts its objects. typeEncryptDict turns the /Encrypt
 * dictionary into plain fields; Decryptor::open checks version and revision, picks a method each
 * for strings, streams and embedded files, and tries the password as user, then as owner. The
 * recovered file key stays in the Decryptor, and decrypt then walks an object and passes its
 * strings and stream data to decryptBytes. Versions 1, 2 and 4 derive the file key with MD5 and
 * check it with RC4, while versions 5 and 6 unwrap a stored key with AES-256.
 */
#include "pdf/security.h"

#include <algorithm>

#include "fw/aes.h"
#include "fw/md5.h"
#include "fw/rc4.h"
#include "fw/sha256.h"
#include "fw/sha512.h"
#include "pdf/filters.h"
#include "pdf/pdf_errors.h"
#include "pdf/syntax.h"

namespace qor::pdf {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                       0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                       0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
constexpr std::uint8_t kAesSalt[4] = {0x73, 0x41, 0x6C, 0x54};  // "sAlT"
constexpr std::size_t kMaxAes256Password = 127;
constexpr std::size_t kMaxWalkDepth = 256;  // nesting of a decrypted object (parsed objects stay below 200)

[[noreturn]] void fail(const char* code, const std::string& message) { throw EncryptionError(message, code); }

std::span<const std::uint8_t> bytesOf(const std::string& s) { return asBytes(s); }

// ---------------------------------------------------------------- revisions 2 to 4

Bytes padPassword(std::span<const std::uint8_t> password) {
    // A password longer than 32 bytes counts only by its first 32, an empty one becomes the whole
    // of kPadding, and a 32-byte one gets nothing added.
    Bytes padded(password.begin(), password.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(32, password.size())));
    padded.insert(padded.end(), kPadding, kPadding + (32 - padded.size()));
    return padded;
}

// Each round hashes only the first keyBytes of the digest before it, so a 5-byte key feeds 5 bytes
// into each round. With rounds 0 the digest is just shortened. keyBytes must not exceed 16, the
// size of an MD5 digest, or first() would reach past its end.
Bytes md5Rounds(Bytes digest, std::size_t keyBytes, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        auto next = fw::Md5::hash(std::span(digest).first(keyBytes));
        digest.assign(next.begin(), next.end());
    }
    digest.resize(keyBytes);
    return digest;
}

struct Rc4Params {
    std::int64_t revision;
    std::size_t keyBytes;
    const EncryptDict* dict;
};

// ISO 32000-1 Algorithm 2.
Bytes fileKeyFromUserPassword(std::span<const std::uint8_t> password, const Rc4Params& p) {
    fw::Md5 md5;
    md5.update(padPassword(password));
    // Needs at least 32 bytes of /O, as does the copy in tryOwnerRc4; open checks this before
    // calling either.
    md5.update(bytesOf(p.dict->o).first(32));
    // Only the low 32 bits count, and they are hashed low byte first: /P -44 becomes 0xFFFFFFD4
    // and goes in as D4 FF FF FF. The order of the updates is part of the format; swapping two
    // gives another key.
    auto perms = static_cast<std::uint32_t>(p.dict->p.value_or(0));
    std::uint8_t le[4] = {static_cast<std::uint8_t>(perms), static_cast<std::uint8_t>(perms >> 8),
                          static_cast<std::uint8_t>(perms >> 16), static_cast<std::uint8_t>(perms >> 24)};
    md5.update(le);
    md5.update(bytesOf(p.dict->idFirst));
    // Clear metadata changes the key itself, so a misread flag makes the right password fail. For
    // V 1 and 2 open passes revision 2 or 3, and the flag has no effect.
    if (p.revision >= 4 && !p.dict->encryptMetadata) {
        const std::uint8_t ff[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        md5.update(ff);
    }
    auto digest = md5.finalize();
    return md5Rounds({digest.begin(), digest.end()}, p.keyBytes, p.revision >= 3 ? 50 : 0);
}

Bytes xorKey(const Bytes& key, std::uint8_t value) {
    Bytes out = key;
    for (auto& b : out) b ^= value;
    return out;
}

// Algorithms 4 to 6: the key when the password is the user password.
std::optional<Bytes> tryUserRc4(std::span<const std::uint8_t> password, const Rc4Params& p) {
    Bytes key = fileKeyFromUserPassword(password, p);
    std::span<const std::uint8_t> u = bytesOf(p.dict->u);
    if (p.revision == 2) {
        // In revision 2, /U is kPadding encrypted with the file key, so encrypting it again and
        // comparing all 32 bytes tests the password.
        Bytes check = fw::Rc4::crypt(key, std::span(kPadding));
        return u.size() >= 32 && bytesEqual(check, u.first(32)) ? std::optional(key) : std::nullopt;
    }
    fw::Md5 md5;
    md5.update(kPadding);
    md5.update(bytesOf(p.dict->idFirst));
    auto digest = md5.finalize();
    Bytes check(digest.begin(), digest.end());
    for (int i = 0; i < 20; ++i) check = fw::Rc4::crypt(xorKey(key, static_cast<std::uint8_t>(i)), check);
    // Only 16 bytes are compared, since the MD5 digest behind this form of /U is that long; the
    // rest of the entry is ignored.
    return u.size() >= 16 && bytesEqual(check, u.first(16)) ? std::optional(key) : std::nullopt;
}

// Algorithm 7: the owner password unlocks the user password stored in /O.
std::optional<Bytes> tryOwnerRc4(std::span<const std::uint8_t> password, const Rc4Params& p) {
    auto digest = fw::Md5::hash(padPassword(password));
    Bytes key = md5Rounds({digest.begin(), digest.end()}, p.keyBytes, p.revision >= 3 ? 50 : 0);
    Bytes user(p.dict->o.begin(), p.dict->o.begin() + 32);
    if (p.revision == 2) {
        user = fw::Rc4::crypt(key, user);
    } else {
        // RC4 XORs a keystream onto the data, so running the same twenty keys again takes off what
        // the writer put on.
        for (int i = 19; i >= 0; --i) user = fw::Rc4::crypt(xorKey(key, static_cast<std::uint8_t>(i)), user);
    }
    // The unlocked value is already 32 bytes, so padPassword adds nothing to it. A wrong owner
    // password yields noise here, which then fails the /U check. What comes back is the file key,
    // not the key that unlocked /O.
    return tryUserRc4(user, p);
}

// ---------------------------------------------------------------- revisions 5 and 6

Bytes concat(std::initializer_list<std::span<const std::uint8_t>> parts) {
    Bytes out;
    for (auto part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// ISO 32000-2 Algorithm 2.B.
Bytes hardenedHash(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                   std::span<const std::uint8_t> userData) {
    // Gives 32 bytes, just enough for the AES key and IV cut from k in the first round; later
    // rounds leave 32, 48 or 64.
    auto first = fw::Sha256::hash(concat({password, salt, userData}));
    Bytes k(first.begin(), first.end());
    for (int round = 1;; ++round) {
        Bytes block = concat({password, k, userData});
        Bytes repeated;
        repeated.reserve(block.size() * 64);
        // Sixty-four copies make the length a multiple of 16 whatever the password's length, so
        // CBC needs no padding.
        for (int i = 0; i < 64; ++i) repeated.insert(repeated.end(), block.begin(), block.end());
        auto aes = fw::Aes::create(std::span(k).first(16));
        auto e = fw::cbcEncrypt(*aes, repeated, std::span(k).subspan(16, 16));
        if (!e) fail("pdf/crypto/v6/cbc-decrypt-failed", "AES-256-CBC decryption failed");
        unsigned sum = 0;
        // The byte sum has the same remainder as the 16 bytes read as one big-endian number,
        // because 256 leaves 1 when divided by 3.
        for (int i = 0; i < 16; ++i) sum += (*e)[i];
        switch (sum % 3) {
        case 0: {
            auto h = fw::Sha256::hash(*e);
            k.assign(h.begin(), h.end());
            break;
        }
        case 1: {
            auto h = fw::Sha512::hash384(*e);
            k.assign(h.begin(), h.end());
            break;
        }
        default: {
            auto h = fw::Sha512::hash(*e);
            k.assign(h.begin(), h.end());
        }
        }
        // At least 64 rounds run. Round 64 ends the loop if the last byte of e is at most 32,
        // round 65 if at most 33; at round 287 the bound is 255, so the loop must end.
        if (round >= 64 && e->back() <= round - 32) break;
    }
    k.resize(32);
    return k;
}

// Returns nothing for a wrong password but throws for malformed entries, so a short /O stops even
// the attempt as user. /O and /U share one layout: bytes 0 to 31 are a hash, 32 to 39 the salt for
// checking the password, 40 to 47 the salt for the key that unwraps /OE or /UE.
std::optional<Bytes> tryAes256(std::span<const std::uint8_t> password, const EncryptDict& dict, bool owner, int revision) {
    const char* area = revision == 5 ? "v5" : "v6";
    if (dict.o.size() < 48 || dict.u.size() < 48) {
        fail(revision == 5 ? "pdf/crypto/v5/bad-O-U" : "pdf/crypto/v6/bad-O-U",
             std::string("/O and /U must be at least 48 bytes for ") + area);
    }
    std::span<const std::uint8_t> entry = bytesOf(owner ? dict.o : dict.u);
    // The owner hash also covers the 48 bytes of /U, which ties it to this user entry; the user
    // hash takes no extra data.
    std::span<const std::uint8_t> userData = owner ? bytesOf(dict.u).first(48) : std::span<const std::uint8_t>();
    auto hash = [&](std::span<const std::uint8_t> salt) {
        if (revision == 5) {
            auto h = fw::Sha256::hash(concat({password, salt, userData}));
            return Bytes(h.begin(), h.end());
        }
        return hardenedHash(password, salt, userData);
    };
    if (!bytesEqual(hash(entry.subspan(32, 8)), entry.first(32))) return std::nullopt;
    const std::string& wrapped = owner ? dict.oe : dict.ue;
    if (wrapped.size() != 32) {
        fail(revision == 5 ? "pdf/crypto/v5/bad-OE-UE" : "pdf/crypto/v6/bad-OE-UE",
             std::string("/OE and /UE must be exactly 32 bytes for ") + area);
    }
    Bytes intermediate = hash(entry.subspan(40, 8));
    auto aes = fw::Aes::create(intermediate);
    // The wrapped key is exactly two blocks without padding. It must not go through stripPadding,
    // which could shorten a key that happens to end in 0x01.
    const std::uint8_t zeroIv[16] = {};
    auto key = fw::cbcDecrypt(*aes, bytesOf(wrapped), zeroIv);
    if (!key) fail(revision == 5 ? "pdf/crypto/v5/cbc-decrypt-failed" : "pdf/crypto/v6/cbc-decrypt-failed", "AES-256-CBC decryption failed");
    return key;
}

// ---------------------------------------------------------------- crypt filters

CryptMethod parseMethod(std::string_view name) {
    if (name == "Identity" || name == "None") return CryptMethod::Identity;
    if (name == "V2" || name == "RC4") return CryptMethod::Rc4;
    if (name == "AESV2") return CryptMethod::AesV2;
    if (name == "AESV3") return CryptMethod::AesV3;
    if (name == "AESV4") return CryptMethod::AesV4;
    return CryptMethod::Identity;
}

// A missing name means Identity. V 4 must have a /CF entry with a known method, while V 5 and 6
// fall back to AESV3 when the entry or its /CFM is missing. AESV4 passes here and is refused by
// open.
CryptMethod filterMethod(const EncryptDict& dict, const std::optional<std::string>& name) {
    if (!name || *name == "Identity") return CryptMethod::Identity;
    const Object& filter = dict.cf.get(*name);
    const Object& cfm = filter.get("CFM");
    if (dict.v == 4) {
        if (!filter.isDict()) fail("pdf/crypto/v4/missing-cf-entry", "V=4 requires /CF /" + *name + " entry");
        if (!cfm.isName("AESV2") && !cfm.isName("V2")) fail("pdf/crypto/v4/bad-cfm", "V=4 CFM must be AESV2 or V2");
        return parseMethod(cfm.asName());
    }
    if (!filter.isDict() || !cfm.isName()) return CryptMethod::AesV3;
    if (!cfm.isName("AESV3") && !cfm.isName("AESV4")) fail("pdf/crypto/v5/bad-cfm", "V=5 CFM must be AESV3 or AESV4");
    return parseMethod(cfm.asName());
}

// Removes PKCS#7 padding where it is well formed: a tail of 03 03 03 loses three bytes. A last
// byte of 0 or above 16, or a tail whose bytes disagree, leaves the data as it is instead of
// raising an error.
Bytes stripPadding(Bytes plain) {
    if (plain.empty()) return plain;
    std::uint8_t pad = plain.back();
    if (pad < 1 || pad > 16 || pad > plain.size()) return plain;
    for (std::size_t i = plain.size() - pad; i < plain.size(); ++i)
        if (plain[i] != pad) return plain;
    plain.resize(plain.size() - pad);
    return plain;
}

Bytes aesCbcDecrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data, bool aes256) {
    // The first 16 bytes are the IV. AES-128 accepts an IV alone and yields empty data; AES-256
    // asks for at least one block after it.
    if (data.size() < (aes256 ? 32u : 16u)) {
        if (!aes256) fail("pdf/crypto/v4/bad-string", "AESV2 string must be at least 16 bytes (IV)");
        fail("pdf/crypto/v6/bad-string", "AES-256 encrypted string must be at least 32 bytes");
    }
    std::span<const std::uint8_t> body = data.subspan(16);
    if (body.empty()) return {};
    if (body.size() % 16) fail("pdf/crypto/v4/bad-ciphertext-len", "AES-CBC ciphertext length must be a multiple of 16");
    auto aes = fw::Aes::create(key);
    auto plain = aes ? fw::cbcDecrypt(*aes, body, data.first(16)) : std::nullopt;
    if (!plain) {
        fail(aes256 ? "pdf/crypto/v6/cbc-decrypt-failed" : "pdf/crypto/v4/cbc-decrypt-failed",
             aes256 ? "AES-256-CBC decryption failed" : "AES-128-CBC decryption failed");
    }
    return stripPadding(std::move(*plain));
}


}  // namespace

// Indexed by the enumerator's value, so kNames must keep the order and length of CryptMethod.
std::string_view methodName(CryptMethod method) noexcept {
    static constexpr std::string_view kNames[] = {"Identity", "V2", "AESV2", "AESV3", "AESV4"};
    return kNames[static_cast<std::size_t>(method)];
}

EncryptDict typeEncryptDict(const Object& dict, std::string idFirst) {
    if (!dict.isDict()) fail("pdf/crypto/encrypt-dict/bad-input", "/Encrypt must be a dictionary");
    EncryptDict typed;
    typed.raw = dict;
    typed.idFirst = std::move(idFirst);
    const Object& filter = dict.get("Filter");
    typed.filter = filter.isName() ? filter.asName() : "Standard";
    const Object& v = dict.get("V");
    const Object& r = dict.get("R");
    // Other handlers may omit /R and get 0, so that open can report the unsupported filter rather
    // than a missing entry.
    if (v.isNull() || (typed.filter == "Standard" && r.isNull())) {
        fail("pdf/crypto/encrypt-dict/missing-V-R", "/Encrypt requires both /V and /R");
    }
    if (!v.isNumber() || (!r.isNull() && !r.isNumber())) fail("pdf/crypto/encrypt-dict/bad-V-R-type", "/V and /R must be integers");
    typed.v = static_cast<std::int64_t>(v.asNumber());
    typed.r = r.isNull() ? 0 : static_cast<std::int64_t>(r.asNumber());
    if (dict.get("Length").isInt()) typed.length = dict.get("Length").asInt();
    typed.cf = dict.get("CF");
    auto name = [&](const char* key) -> std::optional<std::string> {
        const Object& value = dict.get(key);
        return value.isName() ? std::optional(value.asName()) : std::nullopt;
    };
    typed.stmF = name("StmF");
    typed.strF = name("StrF");
    typed.eff = name("EFF");
    auto bytes = [&](const char* key) {
        const Object& value = dict.get(key);
        return value.isString() ? value.asString().bytes : std::string();
    };
    typed.o = bytes("O");
    typed.u = bytes("U");
    typed.oe = bytes("OE");
    typed.ue = bytes("UE");
    typed.perms = bytes("Perms");
    // Only an explicit false turns this off; a missing or mistyped entry means true.
    typed.encryptMetadata = !dict.get("EncryptMetadata").is(ObjType::Bool) || dict.get("EncryptMetadata").asBool();
    if (dict.get("P").isNumber()) typed.p = static_cast<std::int64_t>(dict.get("P").asNumber());
    return typed;
}

// V 1 and 2 with legacyRc4 set use no crypt filters; the rest goes through the version checks and
// filterMethod. Either branch leaves key empty when both attempts fail, and one test at the end
// turns that into the password error. owner_ is set only after the user attempt has failed, so a
// password valid as both counts as user.
std::unique_ptr<Decryptor> Decryptor::open(const EncryptDict& dict, std::span<const std::uint8_t> password,
                                           const DecryptorOptions& options) {
    if (dict.filter != "Standard") fail("pdf/crypto/unsupported-filter", "only the Standard security handler is supported");
    auto decryptor = std::make_unique<Decryptor>();
    decryptor->encryptMetadata_ = dict.encryptMetadata;
    std::optional<Bytes> key;
    if ((dict.v == 1 || dict.v == 2) && options.legacyRc4) {
        std::int64_t bits = dict.v == 2 ? dict.length.value_or(40) : 40;
        // The key comes out of one MD5: more than 128 bits cannot exist, and
        // none at all would decrypt nothing.
        if (bits < 40 || bits > 128 || bits % 8) {
            fail("pdf/crypto/bad-key-length", "/Length must be 40 to 128 bits in steps of 8");
        }
        if (dict.o.size() < 32) fail("pdf/rc4/bad-O", "/O must be a 32-byte Uint8Array");
        if (dict.idFirst.empty()) fail("pdf/rc4/bad-id", "first /ID element required");
        // Revisions above 3 count as 3 here, which keeps the metadata flag out of the key.
        Rc4Params params{dict.r >= 3 ? 3 : 2, static_cast<std::size_t>(bits / 8), &dict};
        key = tryUserRc4(password, params);
        if (!key) {
            key = tryOwnerRc4(password, params);
            decryptor->owner_ = key.has_value();
        }
        decryptor->revision_ = params.revision;
        decryptor->stream_ = decryptor->string_ = decryptor->embedded_ = CryptMethod::Rc4;
    } else {
        if (dict.v < 4) {
            fail("pdf/crypto/unsupported-version", "Security Handler V=" + std::to_string(dict.v) + " is not supported at this level");
        }
        if (dict.v == 4 && dict.r != 4) fail("pdf/crypto/unsupported-version", "Standard handler V=4 requires R=4");
        if (dict.v != 4 && dict.v != 5 && !(dict.v == 6 && dict.r == 7)) {
            fail("pdf/crypto/unsupported-version", "Security Handler V=" + std::to_string(dict.v) + " is unknown");
        }
        if (dict.v == 5 && dict.r != 5 && dict.r != 6) {
            fail("pdf/crypto/unsupported-version", "Standard handler revision R=" + std::to_string(dict.r) + " is not supported");
        }
        decryptor->stream_ = filterMethod(dict, dict.stmF);
        decryptor->string_ = filterMethod(dict, dict.strF);
        decryptor->embedded_ = dict.eff ? filterMethod(dict, dict.eff) : decryptor->stream_;
        for (CryptMethod method : {decryptor->stream_, decryptor->string_, decryptor->embedded_}) {
            if (method == CryptMethod::AesV4) fail("pdf/crypto/gcm/unsupported", "AES-GCM (AESV4) is not supported by this reader");
        }
        if (dict.v == 4) {
            if (dict.o.size() != 32 || dict.u.size() != 32) fail("pdf/crypto/v4/bad-O-U", "/O and /U must be 32 bytes for v4");
            if (dict.idFirst.empty()) fail("pdf/crypto/v4/bad-id", "idFirst is required for v4 key derivation");
            // V 4 has a fixed 16-byte key; /Length is not consulted.
            Rc4Params params{4, 16, &dict};
            key = tryUserRc4(password, params);
            if (!key) {
                key = tryOwnerRc4(password, params);
                decryptor->owner_ = key.has_value();
            }
            decryptor->revision_ = 4;
        } else {
            // R 7 shares the hash of revision 6, while revision_ keeps the number from the file.
            int revision = dict.r == 5 ? 5 : 6;
            // prepared must outlive cut, which is a view into it. The cut to 127 bytes follows
            // preparation, because mapping and removal change the byte count.
            std::string prepared = revision == 6 ? saslPrep(asText(password)) : std::string(asText(password));
            std::span<const std::uint8_t> cut = asBytes(prepared).first(std::min(prepared.size(), kMaxAes256Password));
            key = tryAes256(cut, dict, false, revision);
            if (!key) {
                key = tryAes256(cut, dict, true, revision);
                decryptor->owner_ = key.has_value();
            }
            decryptor->revision_ = dict.r;
        }
    }
    if (!key) {
        fail("pdf/document/bad-password", "the password opens the document neither as its user nor as its owner password");
    }
    decryptor->key_ = std::move(*key);
    return decryptor;
}

std::vector<std::uint8_t> Decryptor::decryptBytes(CryptMethod method, std::span<const std::uint8_t> data, const Ref& ref) const {
    if (method == CryptMethod::Identity) return {data.begin(), data.end()};
    // The file key serves every object as it is; the object's number and generation play no part.
    if (method == CryptMethod::AesV3) return aesCbcDecrypt(key_, data, true);
    // Algorithm 1: a key of its own for each object.
    fw::Md5 md5;
    md5.update(key_);
    // Low byte first, three bytes of number and two of generation: object 300, generation 0 gives
    // 2C 01 00 00 00.
    const std::uint8_t numGen[5] = {static_cast<std::uint8_t>(ref.num), static_cast<std::uint8_t>(ref.num >> 8),
                                    static_cast<std::uint8_t>(ref.num >> 16), static_cast<std::uint8_t>(ref.gen),
                                    static_cast<std::uint8_t>(ref.gen >> 8)};
    md5.update(numGen);
    if (method == CryptMethod::AesV2) md5.update(kAesSalt);
    auto digest = md5.finalize();
    // Five bytes longer than the file key, but at most 16: a 5-byte key gives 10, a 16-byte key
    // stays at 16.
    std::span<const std::uint8_t> objectKey = std::span(digest).first(std::min<std::size_t>(key_.size() + 5, 16));
    if (method == CryptMethod::AesV2) return aesCbcDecrypt(objectKey, data, false);
    return fw::Rc4::crypt(objectKey, data);
}

Object Decryptor::decrypt(const Object& value, const Ref& ref) const { return decryptValue(value, ref, 0); }

// Builds new containers and leaves the input unchanged. Nested strings use the same ref as the
// value they sit in, so the caller must pass the number of the enclosing indirect object, or the
// key derived for RC4 and AESV2 comes out wrong.
Object Decryptor::decryptValue(const Object& value, const Ref& ref, std::size_t depth) const {
    if (depth > kMaxWalkDepth) return value;
    auto walkDict = [&](const Dict& dict) {
        bool signature = dict.get("Type").isName("Sig") || dict.get("Type").isName("DocTimeStamp");
        std::vector<Dict::Entry> entries;
        entries.reserve(dict.size());
        for (const auto& [key, item] : dict.entries()) {
            // A signature's /Contents is stored in the clear.
            entries.emplace_back(key, signature && key == "Contents" ? item : decryptValue(item, ref, depth + 1));
        }
        return Dict(std::move(entries));
    };
    switch (value.type()) {
    case ObjType::String: {
        Bytes plain = decryptBytes(string_, asBytes(value.asString().bytes), ref);
        return Object::string(std::string(plain.begin(), plain.end()), value.asString().hex);
    }
    case ObjType::Array: {
        Array items;
        items.reserve(value.asArray().size());
        for (const Object& item : value.asArray()) items.push_back(decryptValue(item, ref, depth + 1));
        return Object::array(std::move(items));
    }
    case ObjType::Dict: return Object::dict(walkDict(value.asDict()));
    case ObjType::Stream: {
        const Stream& stream = value.asStream();
        const Object& type = stream.dict.get("Type");
        // Cross-reference streams are not encrypted, so neither dictionary nor data may be
        // touched.
        if (type.isName("XRef")) return value;
        Stream out{walkDict(stream.dict), stream.raw, stream.owned};
        if (type.isName("Metadata") && !encryptMetadata_) return Object::stream(std::move(out));
        // A stream whose first filter is /Crypt names its own method (only Identity is met in practice).
        std::vector<std::string> filters;
        // An unreadable filter list leaves filters empty, so the data is decrypted with the usual
        // method and the bad list raises no error here.
        try {
            filters = normalizeFilterList(stream.dict.get("Filter"));
        } catch (const ParseError&) {
        }
        if (!filters.empty() && filters.front() == "Crypt") {
            auto slots = decodeParamSlots(stream.dict.get("DecodeParms"), filters.size());
            const Object* name = slots[0] ? slots[0]->find("Name") : nullptr;
            if (!name || name->isName("Identity")) return Object::stream(std::move(out));
        }
        CryptMethod method = type.isName("EmbeddedFile") ? embedded_ : stream_;
        auto plain = std::make_shared<const Bytes>(decryptBytes(method, stream.raw, ref));
        // Must come before the move below, which leaves plain null.
        out.raw = *plain;
        out.owned = std::move(plain);
        return Object::stream(std::move(out));
    }
    default: return value;
    }
}

}  // namespace qor::pdf
