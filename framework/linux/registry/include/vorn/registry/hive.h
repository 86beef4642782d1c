#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vorn/registry/hive_location.h"
#include "vorn/registry/key_path.h"
#include "vorn/registry/value.h"

namespace Vorn::Registry {

enum class Access { Read, ReadWrite };

struct NamedValue {
    std::string name;
    Value value;
};

// One registry hive kept in an SQLite file. Key and value names compare without regard to ASCII
// letter case and keep the case they were created with. Every change is one transaction, so other
// processes see a value either whole or not at all; writers wait for each other (busy time-out).
// A commit survives its process however that ends; a crash of the machine may lose the last
// commits, but never the hive.
// A file that is not a hive, or is damaged, is reported and never replaced. An open hive keeps
// its statements prepared and the id of the key it looked up last, trusted only while no commit
// to the hive, from anywhere, has come between: a single read is then one statement.
// Every operation throws RegistryError on failure. One object is used by one thread at a time.
class Hive {
public:
    // Read access to a hive whose file does not exist yet gives an empty hive. ReadWrite access
    // creates the file (and its folder) for the hive's owner. A hive still at the place an
    // earlier layout kept it is moved to its own place first, when it can be believed.
    static std::unique_ptr<Hive> Open(const HiveFile& file, Access access);
    ~Hive();
    Hive(const Hive&) = delete;
    Hive& operator=(const Hive&) = delete;

    const std::string& FilePath() const;
    bool KeyExists(const KeyPath& key) const;
    // Creates the key and its missing parents; a volatile key is forgotten at the next boot.
    void CreateKey(const KeyPath& key, bool persistent);
    // Nothing when the value is missing; NotFound when the key is missing.
    std::optional<Value> GetValue(const KeyPath& key, const std::string& name) const;
    void SetValue(const KeyPath& key, const std::string& name, const Value& value);
    std::vector<std::string> SubKeys(const KeyPath& key) const;
    std::vector<NamedValue> Values(const KeyPath& key) const;
    // False when there was nothing to delete.
    bool DeleteValue(const KeyPath& key, const std::string& name);
    // Deletes the key with all its sub-keys and values; false when it does not exist.
    bool DeleteKey(const KeyPath& key);

    struct Database;

private:
    explicit Hive(std::unique_ptr<Database> database);
    std::unique_ptr<Database> database_;
};

}  // namespace Vorn::Registry
