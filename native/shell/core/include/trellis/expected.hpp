// Errors are values at every boundary of the shell. C++20 has no std::expected,
// so this is the smallest stand-in that reads the same way at call sites; and_then and
// transform mean what std::expected's do, so a chain of steps needs no early return per step.
#pragma once

#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace trellis {

struct Error {
  std::string message;
};

template <class T>
class Expected;

namespace detail {

template <class T>
inline constexpr bool kIsExpected = false;
template <class T>
inline constexpr bool kIsExpected<Expected<T>> = true;

// `f(value)` when `self` holds one, else `self`'s error as the result type `f` returns.
template <class Self, class F>
auto andThen(Self&& self, F&& f) {
  using Result =
      std::remove_cvref_t<std::invoke_result_t<F, decltype(std::forward<Self>(self).value())>>;
  static_assert(kIsExpected<Result>, "and_then takes a function that returns an Expected");
  if (!self) return Result(self.error());
  return Result(std::invoke(std::forward<F>(f), std::forward<Self>(self).value()));
}

// Expected of `f(value)` when `self` holds one, else `self`'s error.
template <class Self, class F>
auto transform(Self&& self, F&& f) {
  using Value =
      std::remove_cv_t<std::invoke_result_t<F, decltype(std::forward<Self>(self).value())>>;
  if (!self) return Expected<Value>(self.error());
  if constexpr (std::is_void_v<Value>) {
    std::invoke(std::forward<F>(f), std::forward<Self>(self).value());
    return Expected<Value>();
  } else {
    return Expected<Value>(std::invoke(std::forward<F>(f), std::forward<Self>(self).value()));
  }
}

}  // namespace detail

template <class T>
class [[nodiscard]] Expected {
 public:
  using value_type = T;

  Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Expected(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  explicit operator bool() const { return state_.index() == 0; }
  bool hasValue() const { return state_.index() == 0; }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }
  T& operator*() & { return std::get<0>(state_); }

  const Error& error() const { return std::get<1>(state_); }

  template <class F>
  auto and_then(F&& f) & {
    return detail::andThen(*this, std::forward<F>(f));
  }
  template <class F>
  auto and_then(F&& f) const& {
    return detail::andThen(*this, std::forward<F>(f));
  }
  template <class F>
  auto and_then(F&& f) && {
    return detail::andThen(std::move(*this), std::forward<F>(f));
  }

  template <class F>
  auto transform(F&& f) & {
    return detail::transform(*this, std::forward<F>(f));
  }
  template <class F>
  auto transform(F&& f) const& {
    return detail::transform(*this, std::forward<F>(f));
  }
  template <class F>
  auto transform(F&& f) && {
    return detail::transform(std::move(*this), std::forward<F>(f));
  }

 private:
  std::variant<T, Error> state_;
};

// A result that carries no value, only success or an error.
template <>
class [[nodiscard]] Expected<void> {
 public:
  using value_type = void;

  Expected() = default;
  Expected(Error error) : error_(std::move(error)), failed_(true) {}

  explicit operator bool() const { return !failed_; }
  bool hasValue() const { return !failed_; }
  const Error& error() const { return error_; }

  template <class F>
  auto and_then(F&& f) const {
    using Result = std::remove_cvref_t<std::invoke_result_t<F>>;
    static_assert(detail::kIsExpected<Result>,
                  "and_then takes a function that returns an Expected");
    if (failed_) return Result(error_);
    return Result(std::invoke(std::forward<F>(f)));
  }

  template <class F>
  auto transform(F&& f) const {
    using Value = std::remove_cv_t<std::invoke_result_t<F>>;
    if (failed_) return Expected<Value>(error_);
    if constexpr (std::is_void_v<Value>) {
      std::invoke(std::forward<F>(f));
      return Expected<Value>();
    } else {
      return Expected<Value>(std::invoke(std::forward<F>(f)));
    }
  }

 private:
  Error error_;
  bool failed_ = false;
};

}  // namespace trellis
