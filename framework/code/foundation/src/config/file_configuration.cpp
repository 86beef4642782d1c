#include "vorn/config/file_configuration.h"

#include <sys/stat.h>

#include <exception>
#include <fstream>
#include <mutex>
#include <sstream>

#include "config/file_replacement.h"
#include "vorn/foundation/exception.h"

namespace Vorn {

class FileConfigurationImpl {
public:
    std::mutex mutex;  // serialises reading and writing of streams and files
    std::string path;  // the remembered file; empty until a load or a save names one
    bool autoSave = true;
    // Set while the remembered file exists but could not be loaded: auto-save keeps off it.
    std::string loadError;
};

namespace {

enum class PathKind { Missing, EmptyFile, Folder, Other };

PathKind KindOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return PathKind::Missing;
    }
    if (S_ISDIR(status.st_mode)) {
        return PathKind::Folder;
    }
    return S_ISREG(status.st_mode) && status.st_size == 0 ? PathKind::EmptyFile : PathKind::Other;
}

}  // namespace

FileConfiguration::FileConfiguration() : impl_(std::make_unique<FileConfigurationImpl>()) {}

FileConfiguration::~FileConfiguration() = default;

void FileConfiguration::SetRaw(const std::string& key, const std::string& value) {
    MemoryConfiguration::SetRaw(key, value);
    AutoSave();
}

void FileConfiguration::SetRawList(const std::string& key, const std::vector<std::string>& values) {
    MemoryConfiguration::SetRawList(key, values);
    AutoSave();
}

void FileConfiguration::AddRaw(const std::string& key, const std::string& value) {
    MemoryConfiguration::AddRaw(key, value);
    AutoSave();
}

void FileConfiguration::RemoveRaw(const std::string& key) {
    MemoryConfiguration::RemoveRaw(key);
    AutoSave();
}

void FileConfiguration::Clear() {
    MemoryConfiguration::Clear();
    AutoSave();
}

void FileConfiguration::SetRaws(const std::vector<std::pair<std::string, std::string>>& values) {
    MemoryConfiguration::SetRaws(values);
    AutoSave();
}

void FileConfiguration::Load(std::istream& in) {
    MemoryConfiguration::Clear();
    std::lock_guard<std::mutex> lock(impl_->mutex);
    ReadStream(in);
}

void FileConfiguration::Load(const std::string& path, bool createIfMissing) {
    const PathKind kind = KindOf(path);
    if (kind == PathKind::EmptyFile) {
        {
            std::lock_guard<std::mutex> lock(impl_->mutex);
            impl_->path = path;
            impl_->loadError.clear();
        }
        Clear();  // the auto-save writes the file anew in this format
        return;
    }
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::ifstream in;
    if (kind != PathKind::Folder) {
        in.open(path, std::ios::in);
    }
    if (!in.is_open()) {
        if (!createIfMissing) {
            VORN_THROW(OpenFileException, path);
        }
        impl_->path = path;
        // Something exists there that could not be read: not ours to overwrite. A missing file
        // is ours to create.
        impl_->loadError = kind == PathKind::Missing
                               ? std::string()
                               : OpenFileException(__FILE__, __LINE__, path).Text();
        return;
    }
    impl_->path = path;
    impl_->loadError.clear();
    try {
        ReadStream(in);
        if (in.bad()) {
            VORN_THROW(OpenFileException, path);
        }
    } catch (const std::exception& e) {
        impl_->loadError = e.what();
        throw;
    }
}

void FileConfiguration::LoadKeepingError(const std::string& path, bool createIfMissing) {
    try {
        Load(path, createIfMissing);
    } catch (const std::exception&) {
        // A failure with an existing file is in LoadError; a missing one leaves nothing to keep.
    }
}

void FileConfiguration::Save(std::ostream& out) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    WriteStream(out);
}

void FileConfiguration::Save(const std::string& path) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (!path.empty()) {
        impl_->path = path;
    }
    if (impl_->path.empty()) {
        VORN_THROW(InvalidArgumentException, std::string());
    }
    WriteRememberedFile();
    impl_->loadError.clear();
}

void FileConfiguration::WriteRememberedFile() {
    // The whole text first: a failing format leaves the file untouched.
    std::ostringstream text;
    WriteStream(text);
    ReplaceFileContents(impl_->path, text.str());
}

std::string FileConfiguration::LoadError() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->loadError;
}

void FileConfiguration::AutoSave() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Without a file there is nowhere to save; after a failed load the file is the user's.
    if (!impl_->autoSave || impl_->path.empty() || !impl_->loadError.empty()) {
        return;
    }
    try {
        WriteRememberedFile();
    } catch (const std::exception&) {
        // The change stays in memory; the file keeps its last saved contents.
    }
}

}  // namespace Vorn
