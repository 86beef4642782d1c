#pragma once

#include <new>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "vorn/foundation/exception.h"

namespace Vorn {

// Holds one value of any copyable type, or nothing. Values that fit 8 bytes and move without
// throwing (numbers, bool, characters, pointers) live inside the holder; larger ones (std::string
// and the like) live in a heap copy. Reading a value back needs its exact type: see AnyCast.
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

    template <typename T>
    T* Get() noexcept {
        return const_cast<T*>(static_cast<const Any*>(this)->Get<T>());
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
        static constexpr Operations kOperations{&Type, &Destroy, &Copy, &Move, &Swap};
    };

    template <typename T>
    struct Handler<T, false> {
        template <typename V>
        static void Create(Storage& storage, V&& value) {
            storage.heap = new T(std::forward<V>(value));
        }
        static const void* Address(const Storage& storage) noexcept { return storage.heap; }
        static const std::type_info& Type() noexcept { return typeid(T); }
        static void Destroy(Storage& storage) noexcept { delete static_cast<T*>(storage.heap); }
        static void Copy(const Storage& from, Storage& to) {
            to.heap = new T(*static_cast<const T*>(from.heap));
        }
        static void Move(Storage& from, Storage& to) noexcept {
            to.heap = from.heap;
            from.heap = nullptr;
        }
        static void Swap(Storage& a, Storage& b) noexcept { std::swap(a.heap, b.heap); }
        static constexpr Operations kOperations{&Type, &Destroy, &Copy, &Move, &Swap};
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
    Value* value = any.Get<Value>();
    if (value == nullptr) {
        throw bad_any_cast();
    }
    return static_cast<T>(*value);
}

// Pointer forms: null instead of an exception.
template <typename T>
const T* AnyCast(const Any* any) noexcept {
    return any != nullptr ? any->Get<T>() : nullptr;
}

template <typename T>
T* AnyCast(Any* any) noexcept {
    return any != nullptr ? any->Get<T>() : nullptr;
}

}  // namespace Vorn
