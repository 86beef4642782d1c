#pragma once

#include <functional>
#include <memory>
#include <string>

namespace CryptoPP {
class BufferedTransformation;
}

namespace Vorn {

// One Crypto++ filter writing into a string of its own; the common part of the Base64 coders.
class CryptoCoder {
public:
    // Builds the filter around the sink it is given (the filter takes the sink over).
    using FilterFactory =
        std::function<CryptoPP::BufferedTransformation*(CryptoPP::BufferedTransformation* sink)>;

    CryptoCoder();
    ~CryptoCoder();

    // Replaces the filter with a fresh one from the factory and empties the output.
    void Reset(const FilterFactory& makeFilter);
    // Throws InvalidArgumentException for a negative length, or for no data with a length.
    void Update(const void* data, int length);
    void Finish();

    const char* Data() const noexcept { return output_.data(); }
    int Size() const noexcept { return static_cast<int>(output_.size()); }

private:
    // Declared first so that it outlives the filter whose sink writes into it.
    std::string output_;
    std::unique_ptr<CryptoPP::BufferedTransformation> filter_;
};

}  // namespace Vorn
