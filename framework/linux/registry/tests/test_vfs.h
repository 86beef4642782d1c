#pragma once

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "forwarding_file_methods.h"
#include "registry_vfs.h"

namespace Vorn::Registry {

// The registry's file layer (RegistryVfsName), taken over under its name for the life of the
// object (one at a time), with two things a test may need to see or to provoke:
// - how many hives (main database files) threads other than the object's maker opened: each
//   look of a key watch opens its hive once;
// - a pause after each write to a write-ahead log, so that a commit's last write to the log comes
//   well before the update of the log's index that shows the commit to readers, as when the
//   writer is descheduled just there. That update is in shared memory and makes no file event.
class TestVfs {
public:
    TestVfs() {
        State& state = Shared();
        state.maker = std::this_thread::get_id();
        state.opensElsewhere = 0;
        state.pauseAfterLogWrite = std::chrono::milliseconds(0);
        // Not the default: SQLite finds a layer by its name from the default on, and so finds
        // this one before the registry's own.
        sqlite3_vfs_register(&state.vfs, 0);
    }
    ~TestVfs() {
        // The layer itself stays: a connection still open keeps using it.
        sqlite3_vfs_unregister(&Shared().vfs);
        Shared().pauseAfterLogWrite = std::chrono::milliseconds(0);
    }
    TestVfs(const TestVfs&) = delete;
    TestVfs& operator=(const TestVfs&) = delete;

    void PauseAfterLogWrites(std::chrono::milliseconds pause) {
        Shared().pauseAfterLogWrite = pause;
    }
    int OpensElsewhere() const { return Shared().opensElsewhere.load(); }

private:
    struct State {
        sqlite3_vfs* base = sqlite3_vfs_find(RegistryVfsName());
        sqlite3_vfs vfs{};
        sqlite3_io_methods methods{};
        std::thread::id maker;
        std::atomic<int> opensElsewhere{0};
        std::atomic<std::chrono::milliseconds> pauseAfterLogWrite{std::chrono::milliseconds(0)};
    };
    // Our part of an open file; the base layer's part follows it.
    struct File {
        sqlite3_file file;
        bool log;
        sqlite3_file* Base() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };

    static State& Shared() {
        static State* state = [] {
            auto* made = new State();  // never freed: connections may outlive every test
            made->vfs = *made->base;
            made->vfs.pNext = nullptr;
            made->vfs.zName = made->base->zName;
            made->vfs.szOsFile = static_cast<int>(sizeof(File)) + made->base->szOsFile;
            made->vfs.xOpen = &Open;
            made->methods = MethodsFor(made->base);
            return made;
        }();
        return *state;
    }

    static sqlite3_file* Base(sqlite3_file* file) { return reinterpret_cast<File*>(file)->Base(); }

    static int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
        State& state = Shared();
        auto* ours = reinterpret_cast<File*>(file);
        ours->log = (flags & SQLITE_OPEN_WAL) != 0;
        const int result = state.base->xOpen(state.base, name, ours->Base(), flags, outFlags);
        file->pMethods = ours->Base()->pMethods != nullptr ? &state.methods : nullptr;
        if (result == SQLITE_OK && (flags & SQLITE_OPEN_MAIN_DB) != 0 &&
            std::this_thread::get_id() != state.maker) {
            ++state.opensElsewhere;
        }
        return result;
    }

    static int Write(sqlite3_file* file, const void* data, int size, sqlite3_int64 offset) {
        const int result = Base(file)->pMethods->xWrite(Base(file), data, size, offset);
        const auto pause = Shared().pauseAfterLogWrite.load();
        if (reinterpret_cast<File*>(file)->log && pause.count() > 0) {
            std::this_thread::sleep_for(pause);
        }
        return result;
    }

    // Every other call goes to the base layer's file as it is.
    static sqlite3_io_methods MethodsFor(sqlite3_vfs*) {
        sqlite3_io_methods methods = ForwardingFileMethods<&Base>();
        methods.xWrite = &Write;
        return methods;
    }
};

}  // namespace Vorn::Registry
