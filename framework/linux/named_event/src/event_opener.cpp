#include "event_opener.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

#include "account_folders.h"
#include "event_folder.h"
#include "start_order.h"

namespace Vorn::Platform {
namespace {

using OpenResult = NamedEvent::OpenResult;

std::error_code LastError() {
    return {errno, std::system_category()};
}

// How long a start waits for the others' tickets (start_order.h), well within the patience of
// a start of the same account, which waits for the namespace's lock meanwhile.
constexpr auto kTicketPatience = std::chrono::seconds(2);
// An earlier start that ends between being found and being opened sends the start looking again.
constexpr int kMostLooks = 3;
// Rounds of publishing a start may make when the start it gave way to gave way too (see
// OpenOrPublish); the last round's event stays.
constexpr int kMostRounds = 4;

// Reopened through the descriptor rather than the name, so that it is the same file; -1 with
// errno set when it cannot be. `fd` is closed either way.
int ReopenWritable(int fd) {
    const int writable =
        ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDWR | O_CLOEXEC);
    ::close(fd);
    struct stat info {};
    if (writable >= 0 && ::fstat(writable, &info) == 0 &&
        (info.st_mode & 07777) != EventNamespace::kFileMode) {
        ::fchmod(writable, EventNamespace::kFileMode);  // an older version let every account write
    }
    return writable;
}

// Sizes, maps and initialises a fresh draft and marks this process as its holder.
std::error_code FillDraft(NamedEvent::Handle& handle, bool manual, bool initiallySignalled) {
    if (::fchmod(handle.fd, EventNamespace::kFileMode) != 0 ||
        ::ftruncate(handle.fd, sizeof(SharedEventState)) != 0) {
        return LastError();
    }
    if ((handle.state = MapEventState(handle.fd, true)) == nullptr) {
        return LastError();
    }
    if (!handle.state->Initialise(manual, initiallySignalled) || !TakeHolderSlot(handle.fd)) {
        return std::make_error_code(std::errc::resource_unavailable_try_again);
    }
    return {};
}

}  // namespace

EventOpener::EventOpener(std::string fileName, NamedEvent::ResetMode resetMode,
                         bool initiallySignalled)
    : fileName_(std::move(fileName)),
      resetMode_(resetMode),
      initiallySignalled_(initiallySignalled) {}

OpenResult EventOpener::ForRoot() const {
    std::string why;
    if (auto error = PrepareRootsFolders(why)) {
        return {error, nullptr, false, why};
    }
    return OpenOrPublish(EventNamespace::Roots(), [] { return std::vector<EventNamespace>(); });
}

// An ordinary account finds root's event of the name first, then its own, then any other
// account's; none of another's can stand in its way.
OpenResult EventOpener::ForAccount() const {
    if (auto roots = AttachToRoots()) {
        return Opened(std::move(roots), true);
    }
    const AccountFolders folders = AccountFolders::ForThisAccount();
    const EventNamespace* home = folders.Home();
    if (home == nullptr) {
        return {std::make_error_code(std::errc::no_such_file_or_directory), nullptr, false,
                "no folder for named events: " + folders.why};
    }
    std::vector<EventNamespace> ownOthers = folders.Own();
    ownOthers.erase(ownOthers.begin());  // the home itself
    // Listed afresh at every look: another account makes its folder at its first start.
    return OpenOrPublish(*home, [&ownOthers] {
        std::vector<EventNamespace> others = ownOthers;
        for (auto& other : OtherAccountsFolders()) {
            others.push_back(std::move(other));
        }
        return others;
    });
}

OpenResult EventOpener::OpenOrPublish(const EventNamespace& home,
                                      const ListElsewhere& elsewhere) const {
    NamespaceLock lock(home);
    if (lock.Error()) {
        return {lock.Error(), nullptr, false, {}};
    }
    for (int round = 1;; ++round) {
        std::error_code unusable;
        if (auto held = OpenHeld(home, unusable)) {
            return Opened(std::move(held), true);
        }
        if (unusable) {
            return {unusable, nullptr, false, {}};  // never replace an event that a holder has
        }
        for (const auto& space : elsewhere()) {
            std::error_code ignored;
            if (auto held = OpenHeld(space, ignored)) {
                return Opened(std::move(held), true);
            }
        }
        std::error_code error;
        auto published = Publish(home, error);
        if (!published) {
            return {error, nullptr, false, {}};
        }
        auto earlier = round < kMostRounds ? EarlierStartsEvent(*published, elsewhere) : nullptr;
        if (!earlier) {
            return Opened(std::move(published), false);
        }
        published->Withdraw();
        // The start given way to may have given way to this one meanwhile (its own start
        // stalled past the patience for tickets, and a stalled ticket counts as the earliest):
        // looked at after this withdrawal, whichever of the two withdrew last finds the other
        // gone and publishes again, so that they do not both end as later starts.
        if (HasLiveHolder(earlier->fd)) {
            return Opened(std::move(earlier), true);
        }
    }
}

// Steps 2 to 4 of the order in start_order.h, under the home's lock: the event of an earlier
// start of another folder, opened, when this start gives way to it; null when this one stays.
std::unique_ptr<NamedEvent::Handle> EventOpener::EarlierStartsEvent(
    NamedEvent::Handle& published, const ListElsewhere& elsewhere) const {
    const std::uint64_t ticket = NextTicket(fileName_, elsewhere());
    published.state->ticket.store(ticket);
    const auto deadline = std::chrono::steady_clock::now() + kTicketPatience;
    for (int look = 0; look < kMostLooks; ++look) {
        const auto earlier =
            EarlierStart(fileName_, published.space, ticket, elsewhere(), deadline);
        if (!earlier) {
            return nullptr;
        }
        std::error_code ignored;
        if (auto held = OpenHeld(*earlier, ignored)) {
            return held;
        }
    }
    return nullptr;
}

// The handle may signal only an event of this account's own; any other it may only wait on, so
// that no account writes into another's.
std::unique_ptr<NamedEvent::Handle> EventOpener::OpenHeld(const EventNamespace& space,
                                                          std::error_code& error) const {
    int fd = OpenPlainFile(space.PathOf(fileName_), O_RDONLY);
    if (fd < 0) {
        return nullptr;
    }
    if (!IsUsableEventFile(fd, space.owner) || !HasLiveHolder(fd)) {
        ::close(fd);
        return nullptr;  // none, or one whose holders have all ended
    }
    const bool own = space.owner == ::geteuid();
    if (own && (fd = ReopenWritable(fd)) < 0) {
        error = LastError();
        return nullptr;
    }
    auto handle = std::make_unique<NamedEvent::Handle>();
    handle->space = space;
    handle->fileName = fileName_;
    handle->fd = fd;
    handle->state = MapEventState(fd, own);
    if (handle->state == nullptr || !handle->state->LooksValid()) {
        error = std::make_error_code(std::errc::invalid_argument);
        return nullptr;
    }
    handle->writable = own;
    if (own) {
        TakeHolderSlot(fd);
    }
    return handle;
}

// An ordinary account may see, and wait on, the event of a root program of the same name.
std::unique_ptr<NamedEvent::Handle> EventOpener::AttachToRoots() const {
    const EventNamespace roots = EventNamespace::Roots();
    if (!IsFolderOf(roots.folder, 0)) {
        return nullptr;
    }
    std::error_code unusable;
    return OpenHeld(roots, unusable);
}

// None, or one its holders left behind: publish a fresh file under the name, its knock channel
// first. Whatever anyone did to the old file (locks included) stays with the old file.
std::unique_ptr<NamedEvent::Handle> EventOpener::Publish(const EventNamespace& home,
                                                         std::error_code& error) const {
    auto handle = std::make_unique<NamedEvent::Handle>();
    handle->space = home;
    handle->fileName = fileName_;
    const std::string draft = home.PathOf(".draft-" + std::to_string(::getpid()) + "-" + fileName_);
    ::unlink(draft.c_str());
    handle->fd = ::open(draft.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (handle->fd < 0) {
        error = LastError();
        return nullptr;
    }
    handle->writable = true;
    error = FillDraft(*handle, resetMode_ == NamedEvent::ResetMode::Manual, initiallySignalled_);
    if (!error) {
        handle->MakeKnockChannel();
        if (::rename(draft.c_str(), handle->Path().c_str()) != 0) {
            error = LastError();
        }
    }
    if (error) {
        ::unlink(draft.c_str());
        handle->Withdraw();  // its knock channel; the event itself was not published
        return nullptr;
    }
    return handle;
}

OpenResult EventOpener::Opened(std::unique_ptr<NamedEvent::Handle> handle, bool alreadyExisted) {
    return {{}, std::unique_ptr<NamedEvent>(new NamedEvent(std::move(handle))), alreadyExisted, {}};
}

}  // namespace Vorn::Platform
