#pragma once

#include <cstddef>
#include <memory>
#include <string>

// OpenSSL's digest context, named here without its headers.
struct evp_md_ctx_st;

namespace Quenby::Internal {

// An MD5 digest computed over data given piece by piece.
class Md5Digest {
public:
    Md5Digest();
    void Add(const void* data, std::size_t size);
    // 32 lower-case hexadecimal digits; empty when the digest could not be computed (OpenSSL
    // missing, among others).
    std::string HexText();

private:
    struct ContextDeleter {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, ContextDeleter> context_;
    bool ok_ = false;
};

// The digest of a whole file; empty when it cannot be read.
std::string Md5OfFile(const std::string& path);

// Whether two digest texts name the same digest, letter case ignored.
bool SameMd5(const std::string& a, const std::string& b);

}  // namespace Quenby::Internal
