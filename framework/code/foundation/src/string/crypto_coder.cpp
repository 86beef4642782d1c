/*
 * Runs data through a Crypto++ filter that appends its result to output_. Reset has to come first,
 * since there is no filter before it; Update then feeds data, and Finish makes the filter write
 * out what it still holds back.
 */
#include "string/crypto_coder.h"

#include <crypto++/filters.h>

#include <cstddef>

#include "vorn/foundation/exception.h"

namespace Vorn {

CryptoCoder::CryptoCoder() = default;
CryptoCoder::~CryptoCoder() = default;

void CryptoCoder::Reset(const FilterFactory& makeFilter) {
    // The new filter is built before the old one is dropped, so a throwing factory leaves the
    // coder as it was.
    std::unique_ptr<CryptoPP::BufferedTransformation> fresh(
        makeFilter(new CryptoPP::StringSink(output_)));
    filter_ = std::move(fresh);
    output_.clear();
}

void CryptoCoder::Update(const void* data, int length) {
    // The coder takes an unsigned size: a negative length would read far past the caller's bytes.
    if (length < 0) {
        VORN_THROW(InvalidArgumentException, "negative length", std::to_string(length));
    }
    if (data == nullptr && length > 0) {
        VORN_THROW(InvalidArgumentException, "no data for length", std::to_string(length));
    }
    if (length == 0) {
        return;
    }
    filter_->Put(static_cast<const CryptoPP::byte*>(data), static_cast<std::size_t>(length));
}

void CryptoCoder::Finish() {
    filter_->MessageEnd();
}

}  // namespace Vorn
