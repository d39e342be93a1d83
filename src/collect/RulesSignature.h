#pragma once

#include <string>
#include <string_view>

namespace quillmarsh {

// What checking a minisign signature of a file found: whether it holds, and when not, why (UTF-8).
struct SignatureCheck {
    bool valid = false;
    std::string reason;
    std::string trustedComment; // the signed comment, when the signature holds
};

// Checks `signature`, the text of a minisign signature file (an untrusted comment line, the
// signature, a "trusted comment: " line and the signature over the signature and that comment),
// against the bytes of `file` and `publicKey`, the public key as minisign writes it (the base64
// line of a minisign.pub, or the whole file). Both forms of the signature hold: the prehashed
// "ED" (over the file's BLAKE2b-512 hash, minisign's default) and the legacy "Ed" (over the file).
// The key's number must be the signature's, and the trusted comment must be signed too.
SignatureCheck VerifyMinisign(std::string_view file, std::string_view signature, std::string_view publicKey);

} // namespace quillmarsh
