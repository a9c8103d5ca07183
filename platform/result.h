// platform/result.h
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace orv {

// What went wrong, worded for the user: names the file and the problem.
struct Error {
    std::string message;
};

// A value, or the Error that prevented it; the caller must look at it.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() { return std::get<0>(v_); }
    const T& value() const { return std::get<0>(v_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // The error; on success an empty one (never undefined).
    const Error& error() const {
        static const Error kNone;
        return ok() ? kNone : std::get<1>(v_);
    }

private:
    std::variant<T, Error> v_;
};

// Success, or the Error that prevented it.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error error) : error_(std::move(error)) {}
    static Status Ok() { return {}; }

    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    // The error; on success an empty one (never undefined).
    const Error& error() const {
        static const Error kNone;
        return error_ ? *error_ : kNone;
    }

private:
    std::optional<Error> error_;
};

}  // namespace orv
