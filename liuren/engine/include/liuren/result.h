#pragma once
// A value or the Chinese reason why there is none; the engines never throw across their boundary.
#include <optional>
#include <string>
#include <utility>

namespace norvak::liuren {

template <class T>
class Result {
public:
    Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose, `return lesson;`
    static Result failure(std::string reason) {
        Result r;
        r.error_ = std::move(reason);
        return r;
    }

    explicit operator bool() const { return value_.has_value(); }
    bool ok() const { return value_.has_value(); }
    const T& value() const& { return *value_; }
    T& value() & { return *value_; }
    T&& value() && { return std::move(*value_); }
    const T& operator*() const& { return *value_; }
    const T* operator->() const { return &*value_; }
    // Empty when the value is there.
    const std::string& error() const { return error_; }

private:
    Result() = default;
    std::optional<T> value_;
    std::string error_;
};

}  // namespace norvak::liuren
