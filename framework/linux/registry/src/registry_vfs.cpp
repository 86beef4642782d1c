#include "registry_vfs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "forwarding_file_methods.h"

namespace Vorn::Registry {
namespace {

constexpr const char* kName = "vorn-registry";

// SQLite's unix layer opens every file by its name through one table of system calls, which all of
// its layers share, and always adds O_NOFOLLOW: a layer that wraps it cannot hand it a descriptor
// opened beforehand, and its log index is opened inside a call on the hive's file. So the table's
// open is replaced once, before any thread of the program runs, by one that changes nothing for
// the opens of other layers' calls, and guards those made while a call of this layer is under way.
using OpenCall = int (*)(const char* path, int flags, int mode);

OpenCall systemOpen = nullptr;
thread_local int callsOfTheLayer = 0;  // of this thread, under way

// Non-blocking, so that a FIFO answers at once, and then refused; what is opened otherwise
// behaves as SQLite asked.
int OpenWithoutWaiting(const char* path, int flags, int mode) {
    const int fd = systemOpen(path, flags | O_NONBLOCK, mode);
    if (fd < 0) {
        return fd;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || S_ISFIFO(info.st_mode)) {
        close(fd);
        errno = ENXIO;
        return -1;
    }
    if ((flags & O_NONBLOCK) == 0) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    return fd;
}

int GuardedOpen(const char* path, int flags, int mode) {
    return callsOfTheLayer > 0 ? OpenWithoutWaiting(path, flags, mode)
                               : systemOpen(path, flags, mode);
}

// Around a call of the default layer that may open a file for the registry.
class LayerCall {
public:
    LayerCall() { ++callsOfTheLayer; }
    ~LayerCall() { --callsOfTheLayer; }
    LayerCall(const LayerCall&) = delete;
    LayerCall& operator=(const LayerCall&) = delete;
};

struct Layer {
    sqlite3_vfs* base = nullptr;
    sqlite3_vfs vfs{};
    sqlite3_io_methods methods{};
    bool usable = false;  // the default layer is the unix one, with its open replaced
};

Layer& TheLayer();

// The guard is gone when someone replaced the open again since: nothing is opened then.
bool Guarded() {
    const Layer& layer = TheLayer();
    return layer.usable && layer.base->xGetSystemCall(layer.base, "open") ==
                               reinterpret_cast<sqlite3_syscall_ptr>(&GuardedOpen);
}

// Our part of an open file: the default layer's part follows it.
struct File {
    sqlite3_file file;
    sqlite3_file* Base() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

sqlite3_file* Base(sqlite3_file* file) {
    return reinterpret_cast<File*>(file)->Base();
}

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    Layer& layer = TheLayer();
    file->pMethods = nullptr;
    if (!Guarded()) {
        return SQLITE_CANTOPEN;
    }
    const LayerCall call;
    const int result = layer.base->xOpen(layer.base, name, Base(file), flags, outFlags);
    if (Base(file)->pMethods != nullptr) {
        file->pMethods = &layer.methods;
    }
    return result;
}

int Delete(sqlite3_vfs*, const char* name, int syncFolder) {
    Layer& layer = TheLayer();
    const LayerCall call;  // the folder is opened for its sync
    return layer.base->xDelete(layer.base, name, syncFolder);
}

// Every call on a file goes to the default layer's file; those that may open a file (the log
// index at its first map, the folder at a sync) under the guard.
sqlite3_io_methods MethodsOf() {
    sqlite3_io_methods methods = ForwardingFileMethods<&Base>();
    methods.xSync = [](sqlite3_file* f, int flags) {
        const LayerCall call;
        return Base(f)->pMethods->xSync(Base(f), flags);
    };
    methods.xShmMap = [](sqlite3_file* f, int region, int size, int extend, void volatile** out) {
        const LayerCall call;
        return Base(f)->pMethods->xShmMap(Base(f), region, size, extend, out);
    };
    methods.xShmUnmap = [](sqlite3_file* f, int remove) {
        const LayerCall call;
        return Base(f)->pMethods->xShmUnmap(Base(f), remove);
    };
    return methods;
}

Layer& TheLayer() {
    // Never destroyed: connections may be closed at exit, after static objects are gone.
    static Layer* const layer = [] {
        auto* made = new Layer();
        if (sqlite3_vfs_find(kName) != nullptr) {
            // Another copy of the registry in this program (one linked into a library, one into
            // the program) registered it: both use that one.
            made->usable = true;
            return made;
        }
        made->base = sqlite3_vfs_find("unix");
        if (made->base == nullptr || made->base->iVersion < 3 ||
            made->base->xGetSystemCall == nullptr) {
            return made;
        }
        systemOpen = reinterpret_cast<OpenCall>(made->base->xGetSystemCall(made->base, "open"));
        if (systemOpen == nullptr ||
            made->base->xSetSystemCall(made->base, "open",
                                       reinterpret_cast<sqlite3_syscall_ptr>(&GuardedOpen)) !=
                SQLITE_OK) {
            return made;
        }
        made->vfs = *made->base;
        made->vfs.pNext = nullptr;
        made->vfs.zName = kName;
        made->vfs.szOsFile = static_cast<int>(sizeof(File)) + made->base->szOsFile;
        made->vfs.xOpen = &Open;
        made->vfs.xDelete = &Delete;
        made->methods = MethodsOf();
        made->usable = sqlite3_vfs_register(&made->vfs, 0) == SQLITE_OK;
        return made;
    }();
    return *layer;
}

// Registered while the program is loaded, before any of its threads can open a file through
// SQLite: the replaced open is never seen half-way by another thread.
const bool kRegisteredAtLoad = (TheLayer(), true);

}  // namespace

const char* RegistryVfsName() {
    (void)kRegisteredAtLoad;
    TheLayer();
    return kName;
}

}  // namespace Vorn::Registry
