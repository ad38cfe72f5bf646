// An optional value kept on the heap: a pointer's size when empty, which keeps
// the model's per-paragraph and per-run records small when their large,
// mostly absent property records are not given. Copies are deep.
#pragma once

#include <memory>
#include <optional>
#include <utility>

namespace qor::ooxml {

template <class T>
class Boxed {
public:
    Boxed() = default;
    Boxed(T value) : value_(std::make_unique<T>(std::move(value))) {}
    Boxed(std::optional<T> value) : value_(value ? std::make_unique<T>(std::move(*value)) : nullptr) {}
    Boxed(const Boxed& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
    Boxed(Boxed&&) noexcept = default;
    Boxed& operator=(const Boxed& other) {
        if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
        return *this;
    }
    Boxed& operator=(Boxed&&) noexcept = default;

    explicit operator bool() const noexcept { return value_ != nullptr; }
    T& operator*() noexcept { return *value_; }
    const T& operator*() const noexcept { return *value_; }
    T* operator->() noexcept { return value_.get(); }
    const T* operator->() const noexcept { return value_.get(); }

    template <class U>
    T value_or(U&& fallback) const {
        return value_ ? *value_ : static_cast<T>(std::forward<U>(fallback));
    }
    // Equal when given and equal, as an optional compares.
    template <class U>
    friend bool operator==(const Boxed& boxed, const U& value) {
        return boxed.value_ && *boxed.value_ == value;
    }

private:
    std::unique_ptr<T> value_;
};

}  // namespace qor::ooxml
