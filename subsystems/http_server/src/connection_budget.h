#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace Vorn {
namespace Http {

class ConnectionSlot;

// The places for connections of one server. Connections of allowed accounts share `total` places,
// and each account may take `perPeer` of them, so that no account keeps the others out.
// Connections of refused accounts take none of these: they only wait to be told so, and together
// share one account's allowance.
class ConnectionBudget : public std::enable_shared_from_this<ConnectionBudget> {
public:
    ConnectionBudget(std::size_t total, std::size_t perPeer);

    // A place for a connection of the allowed account `uid`; null when the server or that account
    // has none left.
    std::shared_ptr<ConnectionSlot> TakeForPeer(std::uint32_t uid);
    // A place for a connection of a refused account; null when refused ones fill their allowance.
    std::shared_ptr<ConnectionSlot> TakeForRefused();

private:
    friend class ConnectionSlot;
    static constexpr std::int64_t kRefused = -1;

    std::shared_ptr<ConnectionSlot> Take(std::int64_t holder, bool countsToTotal);
    void Release(std::int64_t holder, bool countsToTotal);

    const std::size_t total_;
    const std::size_t perPeer_;
    std::mutex mutex_;
    std::size_t taken_ = 0;
    std::map<std::int64_t, std::size_t> takenBy_;
};

// One place of a ConnectionBudget, held for as long as its connection lives (through an HTTP
// session and the WebSocket session that may follow it).
class ConnectionSlot {
public:
    ~ConnectionSlot();
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;

private:
    friend class ConnectionBudget;
    ConnectionSlot(std::shared_ptr<ConnectionBudget> budget, std::int64_t holder,
                   bool countsToTotal);

    std::shared_ptr<ConnectionBudget> budget_;
    std::int64_t holder_;
    bool countsToTotal_;
};

}  // namespace Http
}  // namespace Vorn
