/*
 * Digests a file block by block with OpenSSL, so that its size does not matter for memory, and
 * spells the result in hexadecimal.
 */
#include "vorn/update_server/file_md5.h"

#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <memory>

namespace Vorn::Testing {

std::string FileMd5(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::string();
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr);
    char buffer[64 * 1024];
    // The last block usually comes up short, which makes read fail although gcount bytes did
    // arrive; without the second test they would be left out. 100000 bytes go in as 65536 and
    // 34464.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        EVP_DigestUpdate(context.get(), buffer, static_cast<std::size_t>(in.gcount()));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        text += hex;
    }
    return text;
}

}  // namespace Vorn::Testing
