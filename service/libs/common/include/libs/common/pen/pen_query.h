#pragma once

#include <memory>

#include "libs/common/pen/pen_battery.h"
#include "libs/common/pen/pen_connection.h"
#include "libs/common/pen/pen_heartbeat.h"
#include "libs/common/pen/pen_version.h"
#include "libs/common/sender/sender.h"

namespace libs {
namespace common {
namespace pen {

// Sends one request to the pen through a sender that it does not keep alive.
class PenQuery {
public:
    explicit PenQuery(std::weak_ptr<sender::Sender> sender) : sender_(std::move(sender)) {}
    virtual ~PenQuery();
    // False when the sender is gone or did not take the request.
    virtual bool Query() = 0;

protected:
    std::shared_ptr<sender::Sender> LockSender() const { return sender_.lock(); }

private:
    std::weak_ptr<sender::Sender> sender_;
};

// A query that sends a new Request each time.
template <class Request>
class PenQueryOf : public PenQuery {
public:
    using PenQuery::PenQuery;
    bool Query() override {
        auto sender = LockSender();
        return sender != nullptr && sender->Send(Request::Create());
    }
};

class PenQueryConnection : public PenQueryOf<PenConnection> {
public:
    using PenQueryOf::PenQueryOf;
};

class PenQueryBattery : public PenQueryOf<PenBattery> {
public:
    using PenQueryOf::PenQueryOf;
};

class PenQueryHeartbeat : public PenQueryOf<PenHeartbeat> {
public:
    using PenQueryOf::PenQueryOf;
};

class PenQueryVersion : public PenQueryOf<PenVersion> {
public:
    using PenQueryOf::PenQueryOf;
};

}  // namespace pen
}  // namespace common
}  // namespace libs
