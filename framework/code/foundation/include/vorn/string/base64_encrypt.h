#pragma once

#include <memory>

#include "vorn/string/base_encrypt.h"

namespace Vorn {

// Base64 encoding in the standard alphabet or the URL-safe one (RFC 4648).
//
// With the standard alphabet a non-zero line length breaks the text into lines of at most that
// many characters, each ended by "\n"; 0 keeps it on one line. The URL-safe alphabet never
// breaks lines and has no padding.
class Base64Encrypt : public BaseEncrypt {
public:
    // Feeds data right away; read the text with GetString.
    Base64Encrypt(const void* data, int length, bool url = false, int lineLength = 0);
    ~Base64Encrypt() override;
    Base64Encrypt(const Base64Encrypt&) = delete;
    Base64Encrypt& operator=(const Base64Encrypt&) = delete;

    const char* Data() const override;
    void Reset() override;
    int Size() const override;
    void Finish() override;
    void Update(const void* data, int length) override;

private:
    struct Record;
    std::unique_ptr<Record> record_;
};

}  // namespace Vorn
