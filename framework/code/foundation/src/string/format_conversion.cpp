#include "string/format_conversion.h"

#include <cctype>
#include <limits>
#include <locale>
#include <sstream>

namespace Vorn::FormatDetail {

namespace {

constexpr const char* kErrorText = "[ERRFMT]";

// The part of the value list one conversion reads from. Every read is checked against the end of
// the list, so a pattern that asks for more values than there are cannot read past it.
class ValueReader {
public:
    ValueReader(const std::vector<Any>& values, std::size_t& position)
        : values_(values), position_(position) {}

    bool HasValue() const { return position_ < values_.size(); }
    const Any& Current() const { return values_[position_]; }
    void Skip() { ++position_; }

    // The current value when it is exactly a T (and a value is left), else null; does not move.
    template <typename T>
    const T* Peek() const {
        return HasValue() ? AnyCast<T>(&Current()) : nullptr;
    }

private:
    const std::vector<Any>& values_;
    std::size_t& position_;
};

// Writes the current value when its kind is one of Kinds (tried in order) and moves past it.
template <typename... Kinds>
bool WriteFirstMatch(std::ostream& out, ValueReader& reader) {
    const auto tryKind = [&](auto* kindTag) {
        using Kind = std::remove_pointer_t<decltype(kindTag)>;
        const Kind* value = reader.Peek<Kind>();
        if (value == nullptr) {
            return false;
        }
        out << *value;
        reader.Skip();
        return true;
    };
    return (tryKind(static_cast<Kinds*>(nullptr)) || ...);
}

// Reads the current value as exactly a T and writes it; "[ERRFMT]" when it is another kind. The
// value counts as read either way.
template <typename T, typename Write>
void WriteExactly(std::ostream& out, ValueReader& reader, Write write) {
    if (const T* value = reader.Peek<T>()) {
        write(*value);
    } else {
        out << kErrorText;
    }
    reader.Skip();
}

// Writes an integer or bool by its own kind; characters as their numeric codes. Other kinds write
// nothing. The value counts as read either way.
void WriteOwnKind(std::ostream& out, ValueReader& reader) {
    const Any& value = reader.Current();
    if (const char* c = AnyCast<char>(&value)) {
        out << static_cast<int>(*c);
    } else if (const signed char* s = AnyCast<signed char>(&value)) {
        out << static_cast<int>(*s);
    } else if (const unsigned char* u = AnyCast<unsigned char>(&value)) {
        out << static_cast<unsigned int>(*u);
    } else if (const bool* b = AnyCast<bool>(&value)) {
        out << (*b ? "1" : "0");
    } else if (WriteFirstMatch<short, unsigned short, int, unsigned int, long, unsigned long,
                               long long, unsigned long long>(out, reader)) {
        return;
    }
    reader.Skip();
}

// d and i. Each modifier falls back to the next one's kinds, ending in "write by own kind".
void WriteSigned(std::ostream& out, char modifier, ValueReader& reader) {
    switch (modifier) {
        case 'l':
            if (WriteFirstMatch<long, int>(out, reader)) {
                return;
            }
            [[fallthrough]];
        case 'L':
            if (WriteFirstMatch<long long>(out, reader)) {
                return;
            }
            [[fallthrough]];
        case 'h':
            if (WriteFirstMatch<short>(out, reader)) {
                return;
            }
            [[fallthrough]];
        case '?':
            WriteOwnKind(out, reader);
            return;
        default:
            WriteFirstMatch<int>(out, reader);  // another kind: nothing written, value kept
    }
}

// x, X, o and u.
void WriteUnsigned(std::ostream& out, char modifier, ValueReader& reader) {
    switch (modifier) {
        case 'l':
            if (WriteFirstMatch<unsigned long, unsigned int>(out, reader)) {
                return;
            }
            [[fallthrough]];
        case 'L':
            if (WriteFirstMatch<long long, unsigned long long>(out, reader)) {
                return;
            }
            [[fallthrough]];
        case 'h':
            if (WriteFirstMatch<unsigned short>(out, reader)) {
                return;
            }
            [[fallthrough]];
        case '?':
            // A byte 0xFF held in a char is written as ff, never sign-extended.
            if (const char* c = reader.Peek<char>()) {
                out << static_cast<unsigned int>(static_cast<unsigned char>(*c));
                reader.Skip();
            } else if (const signed char* s = reader.Peek<signed char>()) {
                out << static_cast<unsigned int>(static_cast<unsigned char>(*s));
                reader.Skip();
            } else {
                WriteOwnKind(out, reader);
            }
            return;
        default:
            WriteFirstMatch<unsigned int>(out,
                                          reader);  // another kind: nothing written, value kept
    }
}

// e, E and f.
void WriteFloating(std::ostream& out, char modifier, ValueReader& reader) {
    const auto write = [&out](const auto& value) { out << value; };
    if (modifier == 'l' || modifier == 'L') {
        WriteExactly<long double>(out, reader, write);
    } else if (modifier == 'h') {
        WriteExactly<float>(out, reader, write);
    } else {
        WriteExactly<double>(out, reader, write);
    }
}

bool ReadsAValue(char conversion) {
    static constexpr char kReading[] = "diuxXoeEfcsbz";
    return std::char_traits<char>::find(kReading, sizeof kReading - 1, conversion) != nullptr;
}

void WriteConversion(std::ostream& out, char conversion, char modifier, ValueReader& reader) {
    if (!ReadsAValue(conversion)) {
        out << conversion;
        return;
    }
    if (!reader.HasValue()) {
        out << kErrorText;  // the "*" reads used up the list
        return;
    }
    const auto write = [&out](const auto& value) { out << value; };
    switch (conversion) {
        case 'd':
        case 'i':
            WriteSigned(out, modifier, reader);
            break;
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            WriteUnsigned(out, modifier, reader);
            break;
        case 'e':
        case 'E':
        case 'f':
            WriteFloating(out, modifier, reader);
            break;
        case 'c':
            WriteExactly<char>(out, reader, write);
            break;
        case 's':
            WriteExactly<std::string>(out, reader, write);
            break;
        case 'b':
            WriteExactly<bool>(out, reader, [&out](bool value) { out << (value ? "1" : "0"); });
            break;
        default:  // 'z'
            WriteExactly<std::size_t>(out, reader, write);
            break;
    }
}

void ApplyConversionToStream(std::ostream& out, char conversion) {
    switch (conversion) {
        case 'd':
        case 'i':
            out.setf(std::ios::dec, std::ios::basefield);
            break;
        case 'X':
            out.setf(std::ios::uppercase);
            [[fallthrough]];
        case 'x':
            out.setf(std::ios::hex, std::ios::basefield);
            break;
        case 'o':
            out.setf(std::ios::oct, std::ios::basefield);
            break;
        case 'E':
            out.setf(std::ios::uppercase);
            [[fallthrough]];
        case 'e':
            out.setf(std::ios::scientific, std::ios::floatfield);
            break;
        case 'f':
            out.setf(std::ios::fixed, std::ios::floatfield);
            break;
        default:
            break;
    }
}

void ReadFlags(const std::string& pattern, std::size_t& position, std::ostream& out) {
    for (; position < pattern.size(); ++position) {
        switch (pattern[position]) {
            case '#':
                out.setf(std::ios::showbase | std::ios::showpoint);
                break;
            case '+':
                out.setf(std::ios::showpos);
                break;
            case '-':
                out.setf(std::ios::left, std::ios::adjustfield);
                break;
            case '0':
                out.fill('0');
                out.setf(std::ios::internal, std::ios::adjustfield);
                break;
            default:
                return;
        }
    }
}

// Decimal digits of a width or precision; a number too large for int stays at the largest int.
int ReadNumber(const std::string& pattern, std::size_t& position) {
    constexpr int kLargest = std::numeric_limits<int>::max();
    int number = 0;
    while (position < pattern.size() &&
           std::isdigit(static_cast<unsigned char>(pattern[position]))) {
        const int digit = pattern[position] - '0';
        number = number > (kLargest - digit) / 10 ? kLargest : number * 10 + digit;
        ++position;
    }
    return number;
}

// A "*": the next value as exactly an int. False when no value is left or it is another kind;
// an int of another kind still counts as read.
bool ReadStar(ValueReader& reader, int& number) {
    if (!reader.HasValue()) {
        return false;
    }
    const int* value = reader.Peek<int>();
    reader.Skip();
    if (value == nullptr) {
        return false;
    }
    number = *value;
    return true;
}

// Reads a width or precision into number; false when a "*" could not be read.
bool ReadSize(const std::string& pattern, std::size_t& position, ValueReader& reader, int& number) {
    if (position < pattern.size() && pattern[position] == '*') {
        ++position;
        return ReadStar(reader, number);
    }
    number = ReadNumber(pattern, position);
    return true;
}

// Reads flags, width and precision into the stream; false (after writing "[ERRFMT]") when a "*"
// failed, in which case the rest of the conversion is left to the walk as plain text.
bool ReadFieldLayout(const std::string& pattern, std::size_t& position, ValueReader& reader,
                     std::ostream& out) {
    ReadFlags(pattern, position, out);
    int width = 0;
    if (!ReadSize(pattern, position, reader, width)) {
        out << kErrorText;
        return false;
    }
    if (width > 0) {
        out.width(width);
    }
    if (position < pattern.size() && pattern[position] == '.') {
        ++position;
        int precision = 0;
        if (!ReadSize(pattern, position, reader, precision)) {
            out << kErrorText;
            return false;
        }
        if (precision >= 0) {
            out.precision(precision);
        }
    }
    return true;
}

}  // namespace

void FormatOne(std::string& result, const std::string& pattern, std::size_t& patternPosition,
               const std::vector<Any>& values, std::size_t& valuePosition) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    ValueReader reader(values, valuePosition);
    std::size_t& position = patternPosition;
    if (ReadFieldLayout(pattern, position, reader, out)) {
        char modifier = '\0';
        if (position < pattern.size() &&
            std::char_traits<char>::find("lLh?", 4, pattern[position]) != nullptr) {
            modifier = pattern[position++];
        }
        if (position < pattern.size()) {
            const char conversion = pattern[position++];
            ApplyConversionToStream(out, conversion);
            WriteConversion(out, conversion, modifier, reader);
        }
    }
    result += out.str();
}

}  // namespace Vorn::FormatDetail
