#pragma once

#include <memory>
#include <string>

#include "vorn/string/base_decrypt.h"

namespace Vorn {

// Base64 decoding in the standard alphabet or the URL-safe one (RFC 4648). Decoding is lenient:
// characters outside the alphabet (line breaks, blanks, "=") are skipped, and a trailing group
// too short to hold a whole byte gives nothing.
class Base64Decrypt : public BaseDecrypt {
public:
    // Feeds text right away; read the bytes with GetString, or with Data and Size after Finish.
    explicit Base64Decrypt(const std::string& text, bool url = false);
    ~Base64Decrypt() override;
    Base64Decrypt(const Base64Decrypt&) = delete;
    Base64Decrypt& operator=(const Base64Decrypt&) = delete;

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
