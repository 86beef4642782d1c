/*
 * Counts open connections per holder and in total, and hands out slots whose destruction gives the
 * place back. Take tests and raises both counts under one lock; the slot remembers its holder and
 * flag, so Release undoes exactly what was taken. Each slot keeps the budget alive, which requires
 * the budget itself to be owned by a shared_ptr.
 */
#include "connection_budget.h"

namespace Vorn {
namespace Http {

ConnectionBudget::ConnectionBudget(std::size_t total, std::size_t perPeer)
    : total_(total), perPeer_(perPeer) {}

std::shared_ptr<ConnectionSlot> ConnectionBudget::TakeForPeer(std::uint32_t uid) {
    return Take(static_cast<std::int64_t>(uid), true);
}

std::shared_ptr<ConnectionSlot> ConnectionBudget::TakeForRefused() {
    return Take(kRefused, false);
}

std::shared_ptr<ConnectionSlot> ConnectionBudget::Take(std::int64_t holder, bool countsToTotal) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto& held = takenBy_[holder];
        // With 512 places and 128 per peer, four full accounts leave a fifth none, while refused
        // connections still get theirs.
        if (held >= perPeer_ || (countsToTotal && taken_ >= total_)) {
            if (held == 0) {
                // The lookup above created this entry; left behind, zero counts would pile up in
                // the map.
                takenBy_.erase(holder);
            }
            return nullptr;
        }
        ++held;
        taken_ += countsToTotal ? 1 : 0;
    }
    return std::shared_ptr<ConnectionSlot>(
        new ConnectionSlot(shared_from_this(), holder, countsToTotal));
}

void ConnectionBudget::Release(std::int64_t holder, bool countsToTotal) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto held = takenBy_.find(holder);
    if (held != takenBy_.end() && --held->second == 0) {
        takenBy_.erase(held);
    }
    taken_ -= countsToTotal ? 1 : 0;
}

ConnectionSlot::ConnectionSlot(std::shared_ptr<ConnectionBudget> budget, std::int64_t holder,
                               bool countsToTotal)
    : budget_(std::move(budget)), holder_(holder), countsToTotal_(countsToTotal) {}

ConnectionSlot::~ConnectionSlot() {
    budget_->Release(holder_, countsToTotal_);
}

}  // namespace Http
}  // namespace Vorn
