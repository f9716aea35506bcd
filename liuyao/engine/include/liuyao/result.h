#pragma once
// The engine never throws across its boundary: an operation either yields its value or a short Chinese
// reason that a screen can show as it stands.
#include <optional>
#include <string>
#include <utility>

namespace norvak::liuyao {

template <class T>
class Result {
public:
    Result(const T& value) : value_(value) {}        // NOLINT: implicit on purpose, `return row;`
    Result(T&& value) : value_(std::move(value)) {}  // NOLINT
    static Result failure(std::string reason) {
        Result r;
        r.error_ = std::move(reason);
        return r;
    }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& operator*() const& { return *value_; }
    T& operator*() & { return *value_; }
    T&& operator*() && { return std::move(*value_); }
    const T* operator->() const { return &*value_; }
    T* operator->() { return &*value_; }
    const T& value() const& { return value_.value(); }
    T&& value() && { return std::move(value_.value()); }
    // Empty when the operation succeeded.
    const std::string& error() const { return error_; }

private:
    Result() = default;
    std::optional<T> value_;
    std::string error_;
};

// An operation that yields nothing but may be refused.
struct Status {
    std::string error;  // empty on success
    bool ok() const { return error.empty(); }
    explicit operator bool() const { return ok(); }
    static Status success() { return {}; }
    static Status failure(std::string reason) { return {std::move(reason)}; }
};

}  // namespace norvak::liuyao
