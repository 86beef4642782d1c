/*
 * Computes MD5 digests through OpenSSL functions looked up at run time, and checks and compares
 * their text form. A failure at any step clears ok_, after which Add does nothing and HexText
 * returns empty text, so callers need to check only the final result.
 */
#include "md5_digest.h"

#include "openssl_library.h"
#include "vorn/http_client/http_download.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <vector>

namespace Quenby::Internal {

// Only called with a context, which only exists when OpenSSL was found.
void Md5Digest::ContextDeleter::operator()(evp_md_ctx_st* context) const {
    OpenSsl()->md_ctx_free(context);
}

Md5Digest::Md5Digest() {
    const OpenSslLibrary* ssl = OpenSsl();
    if (!ssl)
        return;
    context_.reset(ssl->md_ctx_new());
    ok_ = context_ && ssl->digest_init(context_.get(), ssl->md5(), nullptr) == 1;
}

void Md5Digest::Add(const void* data, std::size_t size) {
    if (ok_)
        ok_ = OpenSsl()->digest_update(context_.get(), data, size) == 1;
}

std::string Md5Digest::HexText() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ok_ || OpenSsl()->digest_final(context_.get(), digest, &length) != 1)
        return {};
    // Finalising uses up the context, so a second call returns empty text.
    ok_ = false;
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xa7 becomes "a7".
        text += kDigits[digest[i] >> 4];
        text += kDigits[digest[i] & 0x0f];
    }
    return text;
}

std::string Md5OfFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    Md5Digest digest;
    std::vector<char> buffer(1 << 16);
    while (file) {
        file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually falls short and ends the loop, but its bytes still count: 70000
        // bytes are added as 65536 and then 4464.
        digest.Add(buffer.data(), static_cast<std::size_t>(file.gcount()));
    }
    return file.bad() ? std::string() : digest.HexText();
}

// Sizes are compared first because std::equal reads as many characters of b as a has. Two empty
// texts count as the same.
bool SameMd5(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace Quenby::Internal

namespace Quenby {

bool IsMd5Text(const std::string& text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) != 0;
           });
}

}  // namespace Quenby
