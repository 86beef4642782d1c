#pragma once

#include <iosfwd>
#include <string>

namespace Vorn {

// A streaming coder: input arrives in pieces (bytes, strings, whole streams), the output grows as
// the coder produces it and is complete after Finish. The tag keeps the encoder and decoder
// interfaces (BaseEncrypt, BaseDecrypt) apart as unrelated types with the same operations.
template <typename Tag>
class StreamCoder {
public:
    virtual ~StreamCoder();

    // The output produced so far; valid until the output next changes or the object goes.
    virtual const char* Data() const = 0;
    // Starts a new message with the same settings, dropping output and pending input.
    virtual void Reset() = 0;
    // Feeds the stream in blocks until end of file or a failure; a stream that is not good at
    // entry feeds nothing.
    virtual void Put(std::istream& input);
    virtual void Put(const std::string& data);
    // Throws InvalidArgumentException for a negative length, or for no data with a length.
    virtual void Put(const void* data, int length);
    // Finishes the message and returns the whole output.
    virtual std::string GetString();
    // Number of output bytes produced so far; final only after Finish.
    virtual int Size() const = 0;
    // Ends the message, flushing the last incomplete group.
    virtual void Finish() = 0;
    // Feeds one more piece of the current message to the coder.
    virtual void Update(const void* data, int length) = 0;
};

struct EncryptTag;
struct DecryptTag;
// Built once, in the library.
extern template class StreamCoder<EncryptTag>;
extern template class StreamCoder<DecryptTag>;

}  // namespace Vorn
