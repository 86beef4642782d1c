#pragma once

#include <filesystem>
#include <string>

namespace libs::common::downloader::http {

// What one download fetches and where it goes.
struct HttpDownloadParameter {
    std::string url;
    bool checkMd5 = false;  // whether the file must have the digest `md5`
    std::string md5;        // 32 hexadecimal digits
    std::string fileName;
    std::filesystem::path directory;
    bool cover = false;  // whether an existing file of that name is replaced
};

}  // namespace libs::common::downloader::http
