/*
 * Encodes bytes as Base64, in the standard or the URL alphabet, by passing them through a Crypto++
 * filter owned by a CryptoCoder. Finish ends the message, so a last incomplete group is written
 * only then.
 */
#include "vorn/string/base64_encrypt.h"

#include <crypto++/base64.h>

#include "string/crypto_coder.h"

namespace Vorn {

struct Base64Encrypt::Record {
    CryptoCoder coder;
    bool url = false;
    int lineLength = 0;
};

Base64Encrypt::Base64Encrypt(const void* data, int length, bool url, int lineLength)
    : record_(new Record) {
    // Both settings are stored before Reset, which builds the encoder from them.
    record_->url = url;
    record_->lineLength = lineLength;
    Reset();
    Put(data, length);
}

Base64Encrypt::~Base64Encrypt() = default;

const char* Base64Encrypt::Data() const {
    return record_->coder.Data();
}

void Base64Encrypt::Reset() {
    const bool url = record_->url;
    const int lineLength = record_->lineLength;
    record_->coder.Reset([url, lineLength](CryptoPP::BufferedTransformation* sink) {
        if (url) {
            // The URL form is built without line breaks, so lineLength has no effect on it.
            return static_cast<CryptoPP::BufferedTransformation*>(
                new CryptoPP::Base64URLEncoder(sink, false, -1));
        }
        // A lineLength of 0 turns line breaks off; 76 starts a new line after 76 characters.
        return static_cast<CryptoPP::BufferedTransformation*>(
            new CryptoPP::Base64Encoder(sink, lineLength != 0, lineLength));
    });
}

int Base64Encrypt::Size() const {
    return record_->coder.Size();
}

void Base64Encrypt::Finish() {
    record_->coder.Finish();
}

void Base64Encrypt::Update(const void* data, int length) {
    record_->coder.Update(data, length);
}

}  // namespace Vorn
