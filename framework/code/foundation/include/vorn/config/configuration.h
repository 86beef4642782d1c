#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Vorn {

// The key/value store every setting is read and written through. Keys are dotted texts
// ("log.maxsize"); each key holds a list of text values, usually one. Derived classes supply the
// seven raw primitives; everything typed is built here on top of them, and "${name}" references
// inside values are expanded on read.
//
// Configurations are handed to separately built libraries, so the order of the virtual operations
// below is part of the binary interface: append, never reorder.
class Configuration {
public:
    using WatchCallback = std::function<void(const std::string& changedKey)>;

    virtual ~Configuration();

    virtual bool Has(const std::string& key) const;

    // Key-only getters throw NotFoundException (missing key), SyntaxException (bad text) or
    // CircularReferenceException (references nested too deep). The forms with a default never
    // throw: any failure gives the default.
    virtual int GetInt(const std::string& key) const;
    virtual int GetInt(const std::string& key, const int& defaultValue) const;
    virtual unsigned int GetUInt(const std::string& key) const;
    virtual unsigned int GetUInt(const std::string& key, const unsigned int& defaultValue) const;
    virtual std::int64_t GetInt64(const std::string& key) const;
    virtual std::int64_t GetInt64(const std::string& key, const std::int64_t& defaultValue) const;
    virtual std::uint64_t GetUInt64(const std::string& key) const;
    virtual std::uint64_t GetUInt64(const std::string& key,
                                    const std::uint64_t& defaultValue) const;
    virtual double GetDouble(const std::string& key) const;
    virtual double GetDouble(const std::string& key, const double& defaultValue) const;
    virtual bool GetBool(const std::string& key) const;
    virtual bool GetBool(const std::string& key, const bool& defaultValue) const;
    virtual std::string GetString(const std::string& key) const;
    virtual std::string GetString(const std::string& key, const std::string& defaultValue) const;
    virtual std::string GetRawString(const std::string& key) const;
    virtual std::string GetRawString(const std::string& key, const std::string& defaultValue) const;

    // List getters: a missing key gives an empty list; a value that does not convert throws.
    virtual std::vector<int> GetIntList(const std::string& key) const;
    virtual std::vector<unsigned int> GetUIntList(const std::string& key) const;
    virtual std::vector<std::int64_t> GetInt64List(const std::string& key) const;
    virtual std::vector<std::uint64_t> GetUInt64List(const std::string& key) const;
    virtual std::vector<double> GetDoubleList(const std::string& key) const;
    virtual std::vector<bool> GetBoolList(const std::string& key) const;
    virtual std::vector<std::string> GetStringList(const std::string& key) const;

    // SetBool writes "yes"/"no"; the bool list setter and adder write "1"/"0"; doubles are
    // written with six decimals.
    virtual void SetInt(const std::string& key, const int& value);
    virtual void SetUInt(const std::string& key, const unsigned int& value);
    virtual void SetInt64(const std::string& key, const std::int64_t& value);
    virtual void SetUInt64(const std::string& key, const std::uint64_t& value);
    virtual void SetDouble(const std::string& key, const double& value);
    virtual void SetBool(const std::string& key, const bool& value);
    virtual void SetString(const std::string& key, const std::string& value);

    virtual void SetIntList(const std::string& key, const std::vector<int>& values);
    virtual void SetUIntList(const std::string& key, const std::vector<unsigned int>& values);
    virtual void SetInt64List(const std::string& key, const std::vector<std::int64_t>& values);
    virtual void SetUInt64List(const std::string& key, const std::vector<std::uint64_t>& values);
    virtual void SetDoubleList(const std::string& key, const std::vector<double>& values);
    virtual void SetBoolList(const std::string& key, const std::vector<bool>& values);
    virtual void SetStringList(const std::string& key, const std::vector<std::string>& values);

    virtual void AddInt(const std::string& key, const int& value);
    virtual void AddUInt(const std::string& key, const unsigned int& value);
    virtual void AddInt64(const std::string& key, const std::int64_t& value);
    virtual void AddUInt64(const std::string& key, const std::uint64_t& value);
    virtual void AddDouble(const std::string& key, const double& value);
    virtual void AddBool(const std::string& key, const bool& value);
    virtual void AddString(const std::string& key, const std::string& value);

    // Replaces the contents of names with the direct children of key (of the root in the second
    // form).
    virtual void Keys(const std::string& key, std::vector<std::string>& names) const;
    virtual void Keys(std::vector<std::string>& names) const;

    virtual void Remove(const std::string& key);

    // Resolves the "${name}" references of any text against this configuration.
    virtual std::string Expand(const std::string& text) const;

    // The primitives each configuration class supplies.
    virtual bool GetRaw(const std::string& key, std::string& value) const = 0;
    virtual void SetRaw(const std::string& key, const std::string& value) = 0;
    virtual bool GetRawList(const std::string& key, std::vector<std::string>& values) const = 0;
    virtual void SetRawList(const std::string& key, const std::vector<std::string>& values) = 0;
    virtual void AddRaw(const std::string& key, const std::string& value) = 0;
    // Appends the names of the direct children of key; names already in the list stay.
    virtual void EnumerateRaw(const std::string& key, std::vector<std::string>& names) const = 0;
    virtual void RemoveRaw(const std::string& key) = 0;

    // Change watches; the empty key watches every key. Classes that cannot notify throw
    // NotImplementedException.
    virtual int AddWatch(const std::string& key, WatchCallback callback);
    virtual void RemoveWatch(int id);
    virtual void ClearWatches();
    virtual void RemoveWatches(const std::string& key);

protected:
    Configuration() = default;
    Configuration(const Configuration&) = default;
    Configuration& operator=(const Configuration&) = default;
};

}  // namespace Vorn
