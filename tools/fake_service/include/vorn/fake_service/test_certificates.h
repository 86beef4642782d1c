#pragma once

#include <string>

namespace Vorn::Testing {

// PEM files made for one test run: a test CA, a server certificate for the IP address 127.0.0.1
// signed by it, one signed by it for another name, and one for 127.0.0.1 signed by a CA that
// nobody trusts.
struct TestCertificates {
    std::string caFile;
    std::string serverCertificate;
    std::string serverKey;
    std::string wrongNameCertificate;
    std::string wrongNameKey;
    std::string untrustedCertificate;
    std::string untrustedKey;
};

// Writes the files into the folder; throws std::runtime_error when OpenSSL fails.
TestCertificates MakeTestCertificates(const std::string& folder);

}  // namespace Vorn::Testing
