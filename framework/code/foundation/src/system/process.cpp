/*
 * Presents a process as a copyable value and offers lookups by id and name, listing and killing.
 * The work is done by ProcessImpl: the lookups take its records and move each into a Process,
 * which owns it alone. The sets are ordered by operator<, which compares the records. A moved-from
 * Process has no record, and the methods use theirs without a test, so it may only be destroyed or
 * assigned a new value.
 */
#include "vorn/system/process.h"

#include <unistd.h>

#include "system/impl/process_impl.h"

namespace Vorn {

Process::Process(std::unique_ptr<ProcessImpl> record) : impl_(std::move(record)) {}

// Clones the record, so the two objects share nothing afterwards; other must still hold one.
Process::Process(const Process& other) : impl_(std::make_unique<ProcessImpl>(*other.impl_)) {}

Process& Process::operator=(const Process& other) {
    if (this != &other) {
        impl_ = std::make_unique<ProcessImpl>(*other.impl_);
    }
    return *this;
}

Process::Process(Process&& other) noexcept = default;
Process& Process::operator=(Process&& other) noexcept = default;
Process::~Process() = default;

// Gives null when no record is found for the id.
std::shared_ptr<Process> Process::FindById(std::uint32_t id) {
    auto record = ProcessImpl::FindById(id);
    if (!record) {
        return nullptr;
    }
    return std::make_shared<Process>(std::make_unique<ProcessImpl>(std::move(*record)));
}

std::set<Process> Process::FindByName(const std::string& name, const std::string& path) {
    std::set<Process> found;
    for (auto& record : ProcessImpl::FindByName(name, path)) {
        // Records that compare equal under operator< collapse into one element.
        found.insert(Process(std::make_unique<ProcessImpl>(std::move(record))));
    }
    return found;
}

std::set<std::uint32_t> Process::GetAllIds() {
    std::vector<std::uint32_t> ids;
    ProcessImpl::EnumerateIds(ids);
    // The set sorts the ids and drops repeats.
    return std::set<std::uint32_t>(ids.begin(), ids.end());
}

std::set<Process> Process::GetAll() {
    std::vector<ProcessImpl> records;
    ProcessImpl::EnumerateAll(records);
    std::set<Process> all;
    for (auto& record : records) {
        all.insert(Process(std::make_unique<ProcessImpl>(std::move(record))));
    }
    return all;
}

Process Process::GetCurrent() {
    return Process(std::make_unique<ProcessImpl>(ProcessImpl::GetCurrent()));
}

std::uint32_t Process::GetCurrentId() {
    return static_cast<std::uint32_t>(getpid());
}

// Goes by the id alone, with nothing here to tell the intended process from a later one that was
// given the same id.
bool Process::Kill(std::uint32_t id, bool wait) {
    return ProcessImpl::Kill(id, wait);
}

bool Process::Kill(const Process& process, bool wait) {
    // Linux reuses process ids, so the start ticks go along to tell this process from a later
    // holder of its id.
    return ProcessImpl::Kill(process.impl_->id, process.impl_->startTicks, wait);
}

std::uint32_t Process::GetId() const {
    return impl_->id;
}

std::string Process::GetName() const {
    return impl_->name;
}

std::uint32_t Process::GetParentId() const {
    return impl_->parentId;
}

std::uint32_t Process::GetSessionId() const {
    return impl_->sessionId;
}

std::chrono::system_clock::time_point Process::GetCreationTime() const {
    return impl_->creationTime;
}

std::string Process::GetPath() const {
    return impl_->GetPath();
}

bool Process::operator<(const Process& other) const {
    return *impl_ < *other.impl_;
}

}  // namespace Vorn
