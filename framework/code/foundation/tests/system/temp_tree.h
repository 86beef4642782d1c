#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

// A temporary folder that tests fill with fixture files (a fake sysfs tree, /proc files); removed
// with everything in it when the object goes.
class TempTree {
public:
    TempTree() {
        char pattern[] = "/tmp/vorn-sysinfo-XXXXXX";
        root_ = ::mkdtemp(pattern);
    }
    ~TempTree() { std::system(("rm -rf '" + root_ + "'").c_str()); }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& Root() const { return root_; }
    std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

    // Writes a file, making its folders first.
    void Write(const std::string& relative, const std::string& content) const {
        MakeParentFolders(relative);
        std::ofstream(Path(relative), std::ios::binary) << content;
    }
    void MakeFolders(const std::string& relative) const {
        std::string path = root_;
        std::size_t start = 0;
        while (start <= relative.size()) {
            std::size_t end = relative.find('/', start);
            if (end == std::string::npos) {
                end = relative.size();
            }
            path += "/" + relative.substr(start, end - start);
            ::mkdir(path.c_str(), 0755);
            start = end + 1;
        }
    }
    void Link(const std::string& target, const std::string& relative) const {
        MakeParentFolders(relative);
        [[maybe_unused]] int result = ::symlink(target.c_str(), Path(relative).c_str());
    }

private:
    void MakeParentFolders(const std::string& relative) const {
        auto slash = relative.rfind('/');
        if (slash != std::string::npos) {
            MakeFolders(relative.substr(0, slash));
        }
    }

    std::string root_;
};
