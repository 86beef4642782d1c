#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "vorn/config/memory_configuration.h"

namespace Vorn {

class FileConfigurationImpl;

// A memory configuration tied to one file: it loads the file into memory, remembers the path and
// writes the whole store back after every change made through it (auto-save; failures of the
// auto-save are dropped and the change stays in memory). Subclasses supply the file format.
//
// A save never rewrites the file in place: the new text is produced first and then replaces the
// file as one step. When an existing file could not be loaded (unreadable, or not in the format),
// auto-save leaves it alone so that the user's settings are not overwritten by a nearly empty
// store; LoadError tells why. An explicit Save, or a later successful Load, lifts that guard.
class FileConfiguration : public MemoryConfiguration {
public:
    FileConfiguration();
    ~FileConfiguration() override;

    void SetRaw(const std::string& key, const std::string& value) override;
    void SetRawList(const std::string& key, const std::vector<std::string>& values) override;
    void AddRaw(const std::string& key, const std::string& value) override;
    void RemoveRaw(const std::string& key) override;
    void Clear() override;
    // The keys are saved together, in one write of the file.
    void SetRaws(const std::vector<std::pair<std::string, std::string>>& values) override;

    // Replaces the store with what the stream holds; the remembered path stays.
    virtual void Load(std::istream& in);
    // Loads the file at path (UTF-8) and remembers the path. A missing or unreadable file throws
    // OpenFileException, unless createIfMissing: then only the path is remembered and the first
    // change creates the file. An existing empty file is rewritten at once.
    virtual void Load(const std::string& path, bool createIfMissing);
    virtual void Save(std::ostream& out);
    // Saves to path, which becomes the remembered file, or to the remembered file when path is
    // empty (InvalidArgumentException when there is none). OpenFileException when it cannot be
    // written; the file then keeps its old contents.
    virtual void Save(const std::string& path);
    // The format. Both are called with the file lock held; ReadStream fills the store through
    // the memory operations, so reading never saves.
    virtual void ReadStream(std::istream& in) = 0;
    virtual void WriteStream(std::ostream& out) = 0;

    // Why the last load of an existing file failed; empty when it did not.
    std::string LoadError() const;

protected:
    // Load for constructors: a failure leaves the store as the load left it and is kept in
    // LoadError instead of being thrown.
    void LoadKeepingError(const std::string& path, bool createIfMissing);

private:
    void AutoSave();
    // Formats the store and replaces the remembered file with it; the file lock is held.
    void WriteRememberedFile();

    std::unique_ptr<FileConfigurationImpl> impl_;
};

}  // namespace Vorn
