// The standard security handler: the file key from a password and the
// encryption dictionary (revisions 2 to 6), and the decryption of each
// object's strings and stream data as the document reader reads it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "pdf/object.h"

namespace qor::pdf {

// Methods of crypt filters: Identity, V2 (RC4), AESV2, AESV3 and AESV4.
enum class CryptMethod : std::uint8_t { Identity, Rc4, AesV2, AesV3, AesV4 };
std::string_view methodName(CryptMethod method) noexcept;

// The encryption dictionary with its entries resolved one level.
struct EncryptDict {
    std::int64_t v = 0;
    std::int64_t r = 0;
    std::string filter;  // "Standard" when absent
    std::optional<std::int64_t> length;
    Object cf;
    std::optional<std::string> stmF, strF, eff;
    std::string o, u, oe, ue, perms;
    bool encryptMetadata = true;
    std::optional<std::int64_t> p;
    Object raw;
    std::string idFirst;  // the first string of the trailer's /ID
};
EncryptDict typeEncryptDict(const Object& dict, std::string idFirst);

struct DecryptorOptions {
    // Revisions 2 and 3 (RC4, V 1 and 2) open only when the caller supplies
    // the legacy facility; the page pipeline does not.
    bool legacyRc4 = false;
};

class Decryptor {
public:
    // Tries the password as user, then as owner password; fails with an
    // EncryptionError ("pdf/document/bad-password" when neither opens it).
    static std::unique_ptr<Decryptor> open(const EncryptDict& dict, std::span<const std::uint8_t> password,
                                           const DecryptorOptions& options = {});

    // The object with its strings and stream data decrypted, as read at
    // `ref` from the file.
    Object decrypt(const Object& value, const Ref& ref) const;
    std::int64_t revision() const noexcept { return revision_; }
    CryptMethod streamMethod() const noexcept { return stream_; }
    bool openedAsOwner() const noexcept { return owner_; }

    std::vector<std::uint8_t> decryptBytes(CryptMethod method, std::span<const std::uint8_t> data, const Ref& ref) const;

private:
    Object decryptValue(const Object& value, const Ref& ref, std::size_t depth) const;

    std::vector<std::uint8_t> key_;
    std::int64_t revision_ = 0;
    CryptMethod stream_ = CryptMethod::Identity;
    CryptMethod string_ = CryptMethod::Identity;
    CryptMethod embedded_ = CryptMethod::Identity;
    bool encryptMetadata_ = true;
    bool owner_ = false;
};

// SASLprep (RFC 4013) of a revision 6 password, as far as this reader
// implements it: spaces mapped, invisible characters removed, prohibited
// characters refused (the bytes are then used unchanged). No NFKC.
std::string saslPrep(std::string_view password);

}  // namespace qor::pdf
