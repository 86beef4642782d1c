#include "button/largest_allocation.h"

#include <cstdlib>
#include <new>

namespace {

// The measure of the calling thread's LargestAllocation; null while there is none. A pointer
// needs no dynamic initialisation, so operator new may read it on any thread at any time.
thread_local std::size_t* measured = nullptr;

}  // namespace

namespace vellix::testing {

LargestAllocation::LargestAllocation() {
    measured = &largest_;
}

LargestAllocation::~LargestAllocation() {
    measured = nullptr;
}

}  // namespace vellix::testing

// The program's operator new and delete, over malloc and free as the library's own are, noting
// the size of each block asked for while the thread measures. Every form but the aligned ones is
// replaced, so that a block is always given back to the allocator it came from (a sanitizer's
// runtime defines the forms a program leaves alone, over an allocator of its own).
void* operator new(std::size_t size) {
    if (measured != nullptr && size > *measured) {
        *measured = size;
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return operator new(size, std::nothrow);
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete[](void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
