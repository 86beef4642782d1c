#pragma once

#include <atomic>
#include <new>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "vorn/foundation/exception.h"

namespace Vorn {

// Holds one value of any copyable type, or nothing. Values that fit 8 bytes and move without
// throwing (numbers, bool, characters, pointers) live inside the holder; larger ones (std::string
// and the like) live on the heap, where copies of a holder share them for as long as they are
// only read: a copy costs a reference count, not an allocation, which is what lets one published
// text reach many message bus subscribers cheaply. Asking for a value to change (the non-const
// Get, AnyCast to a non-const reference) first gives the holder a value of its own, and a value
// that has been handed out for change is never shared again, so every holder still behaves as an
// independent copy. Reading a value back needs its exact type: see AnyCast.
class Any {
public:
    Any() noexcept = default;

    template <typename T, typename Stored = std::decay_t<T>,
              typename = std::enable_if_t<!std::is_same_v<Stored, Any>>>
    Any(T&& value) {  // NOLINT: implicit on purpose, so that values turn into Any where needed
        static_assert(std::is_copy_constructible_v<Stored>, "Vorn::Any holds copyable values");
        Handler<Stored>::Create(storage_, std::forward<T>(value));
        operations_ = &Handler<Stored>::kOperations;
    }

    Any(const Any& other) : operations_(other.operations_) {
        if (operations_ != nullptr) {
            operations_->copy(other.storage_, storage_);
        }
    }

    Any(Any&& other) noexcept : operations_(other.operations_) {
        if (operations_ != nullptr) {
            operations_->move(other.storage_, storage_);
            other.operations_ = nullptr;
        }
    }

    ~Any() { Reset(); }

    Any& operator=(const Any& other) {
        Any(other).Swap(*this);
        return *this;
    }

    Any& operator=(Any&& other) noexcept {
        Any(std::move(other)).Swap(*this);
        return *this;
    }

    template <typename T, typename = std::enable_if_t<!std::is_same_v<std::decay_t<T>, Any>>>
    Any& operator=(T&& value) {
        Any(std::forward<T>(value)).Swap(*this);
        return *this;
    }

    void Swap(Any& other) noexcept {
        if (this == &other) {
            return;
        }
        if (operations_ != nullptr && operations_ == other.operations_) {
            operations_->swap(storage_, other.storage_);
            return;
        }
        // Different types: move through a third holder.
        Any parked(std::move(other));
        if (operations_ != nullptr) {
            operations_->move(storage_, other.storage_);
            other.operations_ = operations_;
            operations_ = nullptr;
        }
        if (parked.operations_ != nullptr) {
            parked.operations_->move(parked.storage_, storage_);
            operations_ = parked.operations_;
            parked.operations_ = nullptr;
        }
    }

    void Reset() noexcept {
        if (operations_ != nullptr) {
            operations_->destroy(storage_);
            operations_ = nullptr;
        }
    }

    bool Empty() const noexcept { return operations_ == nullptr; }

    // The held value's type; void when empty.
    const std::type_info& Type() const noexcept {
        return operations_ != nullptr ? operations_->type() : typeid(void);
    }

    // The held value when it is exactly a T, otherwise null.
    template <typename T>
    const T* Get() const noexcept {
        if (operations_ == nullptr || operations_->type() != typeid(T)) {
            return nullptr;
        }
        return static_cast<const T*>(Handler<T>::Address(storage_));
    }

    // Throws std::bad_alloc when a shared value has to be copied and memory runs out.
    template <typename T>
    T* Get() {
        if (operations_ == nullptr || operations_->type() != typeid(T)) {
            return nullptr;
        }
        operations_->own(storage_);
        return const_cast<T*>(static_cast<const T*>(Handler<T>::Address(storage_)));
    }

private:
    union Storage {
        void* heap;
        alignas(8) unsigned char local[8];
    };

    struct Operations {
        const std::type_info& (*type)() noexcept;
        void (*destroy)(Storage& storage) noexcept;
        void (*copy)(const Storage& from, Storage& to);
        // Leaves the source without a value; the caller forgets its table pointer.
        void (*move)(Storage& from, Storage& to) noexcept;
        void (*swap)(Storage& a, Storage& b) noexcept;
        // Makes the value this holder's own before it is changed.
        void (*own)(Storage& storage);
    };

    template <typename T>
    static constexpr bool kFitsInPlace =
        sizeof(T) <= sizeof(Storage) &&
        alignof(Storage) % alignof(T) == 0 && std::is_nothrow_move_constructible_v<T>;

    template <typename T, bool InPlace = kFitsInPlace<T>>
    struct Handler;

    template <typename T>
    struct Handler<T, true> {
        template <typename V>
        static void Create(Storage& storage, V&& value) {
            ::new (static_cast<void*>(storage.local)) T(std::forward<V>(value));
        }
        static const void* Address(const Storage& storage) noexcept { return storage.local; }
        static T& Value(Storage& storage) noexcept {
            return *std::launder(reinterpret_cast<T*>(storage.local));
        }
        static const std::type_info& Type() noexcept { return typeid(T); }
        static void Destroy(Storage& storage) noexcept { Value(storage).~T(); }
        static void Copy(const Storage& from, Storage& to) {
            Create(to, *std::launder(reinterpret_cast<const T*>(from.local)));
        }
        static void Move(Storage& from, Storage& to) noexcept {
            Create(to, std::move(Value(from)));
            Destroy(from);
        }
        static void Swap(Storage& a, Storage& b) noexcept {
            using std::swap;
            swap(Value(a), Value(b));
        }
        static void Own(Storage&) noexcept {}
        static constexpr Operations kOperations{&Type, &Destroy, &Copy, &Move, &Swap, &Own};
    };

    // A heap value with the number of holders that share it. Once handed out for change it is
    // private: later copies of its holder copy the value instead of sharing it.
    template <typename T>
    struct SharedValue {
        template <typename V>
        explicit SharedValue(V&& from) : value(std::forward<V>(from)) {}
        std::atomic<long> holders{1};
        bool isPrivate = false;
        T value;
    };

    template <typename T>
    struct Handler<T, false> {
        using Block = SharedValue<T>;
        static Block* BlockOf(const Storage& storage) noexcept {
            return static_cast<Block*>(storage.heap);
        }
        template <typename V>
        static void Create(Storage& storage, V&& value) {
            storage.heap = new Block(std::forward<V>(value));
        }
        static const void* Address(const Storage& storage) noexcept {
            return &BlockOf(storage)->value;
        }
        static const std::type_info& Type() noexcept { return typeid(T); }
        static void Destroy(Storage& storage) noexcept {
            Block* block = BlockOf(storage);
            if (block->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                delete block;
            }
        }
        static void Copy(const Storage& from, Storage& to) {
            Block* block = BlockOf(from);
            if (block->isPrivate) {
                Create(to, std::as_const(block->value));
                return;
            }
            block->holders.fetch_add(1, std::memory_order_relaxed);
            to.heap = block;
        }
        static void Move(Storage& from, Storage& to) noexcept {
            to.heap = from.heap;
            from.heap = nullptr;
        }
        static void Swap(Storage& a, Storage& b) noexcept { std::swap(a.heap, b.heap); }
        static void Own(Storage& storage) {
            Block* block = BlockOf(storage);
            if (block->holders.load(std::memory_order_acquire) != 1) {
                Block* own = new Block(std::as_const(block->value));
                Destroy(storage);
                storage.heap = own;
                block = own;
            }
            block->isPrivate = true;
        }
        static constexpr Operations kOperations{&Type, &Destroy, &Copy, &Move, &Swap, &Own};
    };

    Storage storage_{};
    const Operations* operations_ = nullptr;
};

// The value held by any when its type is exactly the decayed T (an int is not a long, a const
// char* is not a std::string); throws Vorn::bad_any_cast otherwise, and for an empty holder.
// T may be a reference type to read the value in place.
template <typename T>
T AnyCast(const Any& any) {
    using Value = std::remove_cv_t<std::remove_reference_t<T>>;
    const Value* value = any.Get<Value>();
    if (value == nullptr) {
        throw bad_any_cast();
    }
    return static_cast<T>(*value);
}

template <typename T>
T AnyCast(Any& any) {
    using Value = std::remove_cv_t<std::remove_reference_t<T>>;
    if constexpr (!std::is_reference_v<T> || std::is_const_v<std::remove_reference_t<T>>) {
        return AnyCast<T>(static_cast<const Any&>(any));  // read only: a shared value stays shared
    } else {
        Value* value = any.Get<Value>();
        if (value == nullptr) {
            throw bad_any_cast();
        }
        return static_cast<T>(*value);
    }
}

// Pointer forms: null instead of an exception.
template <typename T>
const T* AnyCast(const Any* any) noexcept {
    return any != nullptr ? any->Get<T>() : nullptr;
}

// Throws std::bad_alloc when a shared value has to be copied and memory runs out.
template <typename T>
T* AnyCast(Any* any) {
    return any != nullptr ? any->Get<T>() : nullptr;
}

}  // namespace Vorn
