#include "vorn/application/at_exit.h"

#include <list>
#include <mutex>

namespace Vorn {

namespace {

// The callbacks to run at process end. Its destructor runs them; the object is built while the
// library is loaded, before main, so that its destruction comes after main's objects.
class AtExitList {
public:
    void Add(const std::function<void()>& callback) {
        std::lock_guard<std::mutex> hold(lock_);
        callbacks_.push_back(callback);
    }

    ~AtExitList() {
        // The lock is not held while a callback runs, so a callback that registers another one
        // does not wait for ever; the newcomer runs after the callbacks already listed.
        for (;;) {
            std::list<std::function<void()>> due;
            {
                std::lock_guard<std::mutex> hold(lock_);
                due.swap(callbacks_);
            }
            if (due.empty()) {
                return;
            }
            for (const auto& callback : due) {
                if (callback) {
                    callback();
                }
            }
        }
    }

private:
    std::mutex lock_;
    std::list<std::function<void()>> callbacks_;
};

AtExitList& TheAtExitList() {
    static AtExitList list;
    return list;
}

// Builds the list during static initialisation.
[[maybe_unused]] const bool atExitListBuilt = (TheAtExitList(), true);

}  // namespace

void RegisterAtExit(const std::function<void()>& callback) {
    TheAtExitList().Add(callback);
}

}  // namespace Vorn
