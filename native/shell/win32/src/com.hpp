// Owning wrappers for COM: a reference-counted pointer, strings the callee allocated with
// CoTaskMemAlloc, and the one reference-counting base every handler we hand to the runtime
// shares. A handler is a lambda wrapped once, not a class per event.
#pragma once

#include <objbase.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "trellis/windows_handles.hpp"

namespace trellis::win32 {

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  ComPtr(const ComPtr& other) : ptr_(other.ptr_) {
    if (ptr_) ptr_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~ComPtr() {
    if (ptr_) ptr_->Release();
  }

  // Takes over a reference the caller already owns.
  static ComPtr adopt(T* ptr) {
    ComPtr owned;
    owned.ptr_ = ptr;
    return owned;
  }
  // Adds a reference of its own.
  static ComPtr retain(T* ptr) {
    if (ptr) ptr->AddRef();
    return adopt(ptr);
  }

  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  // For out-parameters: drops what is held and lends the slot.
  T** put() {
    *this = nullptr;
    return &ptr_;
  }

 private:
  T* ptr_ = nullptr;
};

// Reads a string out-parameter the callee allocated; empty when the call fails or gives null.
template <class Getter>
std::wstring takeString(Getter&& get) {
  wchar_t* raw = nullptr;
  const HRESULT result = get(&raw);
  const CoTaskString owned(raw);
  if (FAILED(result) || !owned) return {};
  return owned.get();
}

// A copy of `text` that the receiver frees with CoTaskMemFree, as COM wants for out-strings.
inline HRESULT coTaskCopy(std::wstring_view text, LPWSTR* out) {
  if (!out) return E_POINTER;
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (!copy) return E_OUTOFMEMORY;
  text.copy(copy, text.size());
  copy[text.size()] = L'\0';
  *out = copy;
  return S_OK;
}

// IUnknown for objects we implement: one reference count, and QueryInterface answering IUnknown
// and the one interface `Interface` (by its `iid`).
template <class Interface>
class ComObject : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, Interface::iid)) {
      *out = static_cast<Interface*>(this);
      this->AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~ComObject() = default;

 private:
  std::atomic<ULONG> references_{1};
};

namespace detail {
template <class Method>
struct InvokeOf;
template <class Interface, class... Args>
struct InvokeOf<HRESULT (Interface::*)(Args...)> {
  using Function = std::function<HRESULT(Args...)>;

  class Handler final : public ComObject<Interface> {
   public:
    explicit Handler(Function body) : body_(std::move(body)) {}
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
      // Nothing may unwind into the runtime's frames.
      try {
        return body_(args...);
      } catch (...) {
        return E_UNEXPECTED;
      }
    }

   private:
    Function body_;
  };
};
}  // namespace detail

// A handler object for a runtime interface whose one method is Invoke, made from `body`.
template <class Interface, class Body>
ComPtr<Interface> makeHandler(Body&& body) {
  using Invoke = detail::InvokeOf<decltype(&Interface::Invoke)>;
  return ComPtr<Interface>::adopt(
      new typename Invoke::Handler(typename Invoke::Function(std::forward<Body>(body))));
}

}  // namespace trellis::win32
