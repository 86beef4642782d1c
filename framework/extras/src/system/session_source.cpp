/*
 * Lets the source of the session list be swapped for a while. A single source, guarded by one
 * lock, serves the whole process; ScopedSessionSource objects must end in reverse order of
 * creation for each to restore the right one.
 */
#include "system/session_source.h"

#include <mutex>

namespace Vorn {
namespace Linux {

namespace {

std::mutex& SourceLock() {
    static std::mutex lock;
    return lock;
}

SessionSource& Source() {
    static SessionSource source;
    return source;
}

SessionSource Exchange(SessionSource replacement) {
    std::lock_guard<std::mutex> hold(SourceLock());
    std::swap(Source(), replacement);
    return replacement;
}

}  // namespace

SessionList ListSessions() {
    SessionSource source;
    {
        std::lock_guard<std::mutex> hold(SourceLock());
        // Copied so that the source runs without the lock held.
        source = Source();
    }
    return source ? source() : SessionInfo::EnumerateAll();
}

ScopedSessionSource::ScopedSessionSource(SessionSource source)
    : previous_(Exchange(std::move(source))) {}

ScopedSessionSource::~ScopedSessionSource() {
    Exchange(std::move(previous_));
}

}  // namespace Linux
}  // namespace Vorn
