/*
 * Builds a SQLite method table whose entries hand each call to the file of the layer below, with
 * arguments and results unchanged. The lambdas capture nothing, so that they convert to the plain
 * function pointers SQLite takes; the way to the lower file is therefore fixed at compile time, by
 * the template argument.
 */
#pragma once

#include <sqlite3.h>

namespace Vorn::Registry {

// The methods of an open file of a SQLite layer that stands on another one: each call goes on to
// the lower layer's file, which `Lower` finds in the layer's own. A layer replaces those it does
// something more in.
template <sqlite3_file* (*Lower)(sqlite3_file*)>
sqlite3_io_methods ForwardingFileMethods() {
    // Zeroed first, so that a method this function does not set is null and not garbage.
    sqlite3_io_methods methods{};
    // Version 3 tells SQLite that the shared-memory methods and xFetch and xUnfetch are there. The
    // lower file must offer those SQLite uses, since its pointers are called without a null check.
    methods.iVersion = 3;
    // Closes the lower file only; what a layer holds for itself needs an xClose of its own.
    methods.xClose = [](sqlite3_file* f) { return Lower(f)->pMethods->xClose(Lower(f)); };
    methods.xRead = [](sqlite3_file* f, void* data, int size, sqlite3_int64 offset) {
        return Lower(f)->pMethods->xRead(Lower(f), data, size, offset);
    };
    methods.xWrite = [](sqlite3_file* f, const void* data, int size, sqlite3_int64 offset) {
        return Lower(f)->pMethods->xWrite(Lower(f), data, size, offset);
    };
    methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
        return Lower(f)->pMethods->xTruncate(Lower(f), size);
    };
    methods.xSync = [](sqlite3_file* f, int flags) {
        return Lower(f)->pMethods->xSync(Lower(f), flags);
    };
    methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
        return Lower(f)->pMethods->xFileSize(Lower(f), size);
    };
    methods.xLock = [](sqlite3_file* f, int lock) {
        return Lower(f)->pMethods->xLock(Lower(f), lock);
    };
    methods.xUnlock = [](sqlite3_file* f, int lock) {
        return Lower(f)->pMethods->xUnlock(Lower(f), lock);
    };
    methods.xCheckReservedLock = [](sqlite3_file* f, int* out) {
        return Lower(f)->pMethods->xCheckReservedLock(Lower(f), out);
    };
    methods.xFileControl = [](sqlite3_file* f, int op, void* arg) {
        return Lower(f)->pMethods->xFileControl(Lower(f), op, arg);
    };
    methods.xSectorSize = [](sqlite3_file* f) { return Lower(f)->pMethods->xSectorSize(Lower(f)); };
    methods.xDeviceCharacteristics = [](sqlite3_file* f) {
        return Lower(f)->pMethods->xDeviceCharacteristics(Lower(f));
    };
    // SQLite gets the lower layer's mapping itself, so its later reads and writes of the log's
    // index pass through no method here.
    methods.xShmMap = [](sqlite3_file* f, int region, int size, int extend, void volatile** out) {
        return Lower(f)->pMethods->xShmMap(Lower(f), region, size, extend, out);
    };
    methods.xShmLock = [](sqlite3_file* f, int offset, int count, int flags) {
        return Lower(f)->pMethods->xShmLock(Lower(f), offset, count, flags);
    };
    methods.xShmBarrier = [](sqlite3_file* f) { Lower(f)->pMethods->xShmBarrier(Lower(f)); };
    methods.xShmUnmap = [](sqlite3_file* f, int remove) {
        return Lower(f)->pMethods->xShmUnmap(Lower(f), remove);
    };
    // A page fetched this way is read through the returned pointer and not by xRead, so a layer
    // that replaces xRead to see all reads must handle this one too.
    methods.xFetch = [](sqlite3_file* f, sqlite3_int64 offset, int size, void** out) {
        return Lower(f)->pMethods->xFetch(Lower(f), offset, size, out);
    };
    methods.xUnfetch = [](sqlite3_file* f, sqlite3_int64 offset, void* page) {
        return Lower(f)->pMethods->xUnfetch(Lower(f), offset, page);
    };
    return methods;
}

}  // namespace Vorn::Registry
