/*
 * Decodes Base64 text, in the standard or the URL alphabet, by passing it through a Crypto++
 * filter owned by a CryptoCoder. Finish ends the message in that filter.
 */
#include "vorn/string/base64_decrypt.h"

#include <crypto++/base64.h>

#include "string/crypto_coder.h"

namespace Vorn {

struct Base64Decrypt::Record {
    CryptoCoder coder;
    bool url = false;
};

Base64Decrypt::Base64Decrypt(const std::string& text, bool url) : record_(new Record) {
    // Must be set before Reset, which picks the decoder by it.
    record_->url = url;
    Reset();
    Put(text);
}

Base64Decrypt::~Base64Decrypt() = default;

const char* Base64Decrypt::Data() const {
    return record_->coder.Data();
}

void Base64Decrypt::Reset() {
    const bool url = record_->url;
    record_->coder.Reset([url](CryptoPP::BufferedTransformation* sink) {
        if (url) {
            // Both returns are cast to the base pointer because a lambda's deduced return type
            // must be the same in each.
            return static_cast<CryptoPP::BufferedTransformation*>(
                new CryptoPP::Base64URLDecoder(sink));
        }
        return static_cast<CryptoPP::BufferedTransformation*>(new CryptoPP::Base64Decoder(sink));
    });
}

int Base64Decrypt::Size() const {
    return record_->coder.Size();
}

void Base64Decrypt::Finish() {
    record_->coder.Finish();
}

void Base64Decrypt::Update(const void* data, int length) {
    record_->coder.Update(data, length);
}

}  // namespace Vorn
