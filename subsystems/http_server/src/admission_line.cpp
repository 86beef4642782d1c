/*
 * Collects callbacks by account and settles each account's group with one answer, sought on a
 * single thread. Submit files a callback and gives its account a turn; Run takes one turn at a
 * time, asks, and SettleAsked passes the answer on, also to callbacks that joined meanwhile. The
 * queue state is guarded by mutex_, but the question and the callbacks run without it, so a
 * callback may call Submit. Stop joins the thread and so must not be called from a callback.
 */
#include "admission_line.h"

#include <exception>
#include <iterator>
#include <optional>
#include <system_error>
#include <utility>

#include "vorn/application/log_hook.h"
#include "vorn/thread/thread_name.h"

namespace Vorn {
namespace Http {

namespace {

// Runs `work`, logging what it throws: a failed admission must not end the line's thread.
template <typename Work>
bool Guarded(const Work& work) {
    try {
        work();
        return true;
    } catch (const std::exception& error) {
        VORN_HOOK_LOG("Vorn::Http::AdmissionLine", LogError)
            << "admitting a connection failed: " << error.what();
    } catch (...) {
        VORN_HOOK_LOG("Vorn::Http::AdmissionLine", LogError) << "admitting a connection failed";
    }
    return false;
}

}  // namespace

AdmissionLine::AdmissionLine(std::string threadName, std::size_t capacity,
                             std::size_t capacityPerAccount, Ask ask)
    : threadName_(std::move(threadName)),
      capacity_(capacity),
      capacityPerAccount_(capacityPerAccount),
      ask_(std::move(ask)) {}

AdmissionLine::~AdmissionLine() {
    Stop();
}

bool AdmissionLine::Submit(std::uint32_t uid, Settle settle, Place place) {
    const bool counted = place == Place::Counted;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopped_ || (counted && waitingCount_ >= capacity_)) {
            return false;
        }
        const auto found = waiting_.find(uid);
        const bool accountWaits = found != waiting_.end();
        // With limits of 64 in all and 16 per account, a 17th counted callback of one account is
        // turned away while 48 places remain for others. Checking before waiting_ is changed
        // leaves nothing to undo.
        if (counted && accountWaits && found->second.counted >= capacityPerAccount_) {
            return false;
        }
        // Started with the first connection: most servers never meet a peer that needs one.
        if (!thread_.joinable()) {
            // Started under the lock, so that two concurrent calls cannot both start a thread.
            // When the system has no thread to give, nothing is queued yet and the next call tries
            // again.
            try {
                thread_ = std::thread([this] { Run(); });
            } catch (const std::system_error&) {
                return false;
            }
        }
        AccountWaiting& account = waiting_[uid];
        account.settles.push_back(std::move(settle));
        if (counted) {
            ++account.counted;
            ++waitingCount_;
        }
        // An account has at most one turn. If it already waits, its turn is queued or its answer
        // is being sought, and SettleAsked collects the latecomers. A second turn would find no
        // entry in waiting_, which TakeTurn relies on.
        if (!accountWaits && asked_ != uid) {
            turns_.push_back(uid);
        }
    }
    wake_.notify_one();
    return true;
}

void AdmissionLine::Stop() {
    // Swapped out under the lock but destroyed after it: releasing a callback can run foreign
    // code, which would deadlock if it called back into the line.
    std::map<std::uint32_t, AccountWaiting> dropped;
    std::vector<Settle> droppedAsked;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        dropped.swap(waiting_);
        droppedAsked.swap(askedFor_);
        turns_.clear();
        waitingCount_ = 0;
    }
    wake_.notify_one();
    // Released before the join, so that waiting connections need not outlast a slow answer still
    // being sought.
    dropped.clear();
    droppedAsked.clear();
    // Not joinable when no thread was ever started or an earlier Stop joined it, so the destructor
    // may stop the line again.
    if (thread_.joinable()) {
        thread_.join();
    }
}

void AdmissionLine::Run() {
    SetCurrentThreadName(threadName_);
    std::uint32_t uid = 0;
    while (TakeTurn(uid)) {
        std::optional<Refusal> answer;
        // If the question throws, the answer stays empty; SettleAsked must run all the same,
        // because it resets asked_.
        Guarded([&] { answer = ask_(uid); });
        SettleAsked(answer);
    }
}

bool AdmissionLine::TakeTurn(std::uint32_t& uid) {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return stopped_ || !turns_.empty(); });
    if (stopped_) {
        return false;
    }
    uid = turns_.front();
    turns_.pop_front();
    const auto found = waiting_.find(uid);
    // askedFor_ is empty here, since SettleAsked emptied it after the previous turn.
    askedFor_.swap(found->second.settles);
    waitingCount_ -= found->second.counted;
    waiting_.erase(found);
    asked_ = uid;
    return true;
}

void AdmissionLine::SettleAsked(std::optional<Refusal> answer) {
    std::vector<Settle> settled;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        settled.swap(askedFor_);
        // asked_ is still set even after a Stop, which leaves it alone. Stop emptied waiting_
        // along with the count, so the subtraction below cannot go under zero.
        const auto joined = waiting_.find(*asked_);
        if (joined != waiting_.end()) {
            waitingCount_ -= joined->second.counted;
            std::move(joined->second.settles.begin(), joined->second.settles.end(),
                      std::back_inserter(settled));
            waiting_.erase(joined);
        }
        asked_.reset();
    }
    // Without an answer the connections are closed unanswered, as they go; after a stop there are
    // none left to settle.
    for (auto& settle : settled) {
        if (answer) {
            // Guarded one by one, so that a callback that throws does not keep the answer from the
            // rest.
            Guarded([&] { settle(*answer); });
        }
    }
}

}  // namespace Http
}  // namespace Vorn
