#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "vorn/system/dynamic_library.h"

namespace Vorn {

// One exported function of a library and the member of a table of entry points that keeps it:
// Entry("curl_easy_init", &CurlLibrary::easy_init).
template <typename Table, typename Function>
struct EntryPoint {
    const char* symbol;
    Function Table::*member;
};

template <typename Table, typename Function>
constexpr EntryPoint<Table, Function> Entry(const char* symbol, Function Table::*member) {
    return {symbol, member};
}

// The entry points a table takes from one library, the library named as ResidentLibrary takes it.
template <typename Table, typename... Functions>
struct LibraryEntries {
    const char* path;
    std::tuple<EntryPoint<Table, Functions>...> entries;
};

template <typename Table, typename... Functions>
LibraryEntries<Table, Functions...> EntriesOf(const char* path,
                                              EntryPoint<Table, Functions>... entries) {
    return {path, std::make_tuple(entries...)};
}

// A shared library opened by path at its first use and kept loaded for the rest of the process
// (RTLD_NODELETE): threads it started and memory it still holds at exit stay mapped, so that a
// leak checker can name them by the library's own frames. Lets a program load a heavy library
// only when a feature first needs it: a path without a slash is a system library's name
// ("libfoo.so.1"), looked up as the dynamic loader does. A library that failed to open is not
// tried again.
class ResidentLibrary {
public:
    explicit ResidentLibrary(std::string path);
    ResidentLibrary(const ResidentLibrary&) = delete;
    ResidentLibrary& operator=(const ResidentLibrary&) = delete;

    // The address of the exported `symbol`, opening the library first; null, with the reason
    // (naming the library's path) in `error`, when it cannot be opened or has no such symbol.
    void* Find(const std::string& symbol, std::string& error);
    // The same, kept as the function pointer type of `entry`; false when not found.
    template <typename FunctionPointer>
    bool Find(const std::string& symbol, FunctionPointer& entry, std::string& error) {
        entry = reinterpret_cast<FunctionPointer>(Find(symbol, error));
        return entry != nullptr;
    }

    // Fills the members of `table` that `entries` (EntryPoint values) name; false, with the
    // reason in `error`, at the first one missing.
    template <typename Table, typename... Functions>
    bool FindAll(const std::tuple<EntryPoint<Table, Functions>...>& entries, Table& table,
                 std::string& error) {
        return std::apply(
            [&](const auto&... entry) {
                return (Find(entry.symbol, table.*entry.member, error) && ...);
            },
            entries);
    }

    // The path of `fileName` in the folder of the running program.
    static std::string BesideProgram(const std::string& fileName);

private:
    const std::string path_;
    std::mutex mutex_;
    bool tried_ = false;
    DynamicLibrary library_;
    std::string openError_;  // why the open failed
};

// Logs, under `logSource`, what a feature goes without ("no HTTP transfers") and why.
void ReportMissingLibrary(const char* logSource, const char* loss, const std::string& reason);

// The entry points of the system libraries one feature needs, as a struct of function pointers
// (`Table`, its members typed `decltype(&::name)`), so that a program start does not load them.
// Made as a function-local static on the feature's first use, from whichever thread comes first:
//
//   const CurlLibrary* Curl() {
//       static const Vorn::ResidentTable<CurlLibrary> curl("Quenby::Curl", "no HTTP transfers",
//           SetUpCurl, Vorn::EntriesOf("libcurl.so.4", Vorn::Entry("curl_easy_init",
//           &CurlLibrary::easy_init), ...));
//       return curl.Get();
//   }
//
// The libraries stay loaded for the life of the process. When one of them or an entry point is
// missing, or `setUp` (the libraries' own process-wide set-up, run once with the filled table;
// may be null) fails, the table is not usable and the reason is logged once.
template <typename Table>
class ResidentTable {
public:
    using SetUp = bool (*)(const Table& table, std::string& error);

    template <typename... Parts>
    ResidentTable(const char* logSource, const char* loss, SetUp setUp, const Parts&... parts) {
        usable_ = (Fill(parts) && ...) && (setUp == nullptr || setUp(table_, error_));
        if (!usable_) {
            ReportMissingLibrary(logSource, loss, error_);
        }
    }
    ResidentTable(const ResidentTable&) = delete;
    ResidentTable& operator=(const ResidentTable&) = delete;

    // The filled table; null when it is not usable.
    const Table* Get() const { return usable_ ? &table_ : nullptr; }
    // Why it is not usable, naming the library.
    const std::string& Error() const { return error_; }

private:
    template <typename... Functions>
    bool Fill(const LibraryEntries<Table, Functions...>& part) {
        libraries_.push_back(std::make_unique<ResidentLibrary>(part.path));
        return libraries_.back()->FindAll(part.entries, table_, error_);
    }

    std::vector<std::unique_ptr<ResidentLibrary>> libraries_;
    Table table_{};
    std::string error_;
    bool usable_ = false;
};

}  // namespace Vorn
