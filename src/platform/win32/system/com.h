// Small COM helpers: an owning interface pointer, handler objects made from functions, and the
// strings the runtime hands out with CoTaskMemAlloc.
#pragma once

#include <objbase.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/win32/system/wide.h"

namespace qm::win32 {

// Owns one reference to a COM object.
template <class T>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() { reset(); }
  ComRef(const ComRef& other) : ptr_(other.ptr_) {
    if (ptr_ != nullptr) ptr_->AddRef();
  }
  ComRef(ComRef&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  ComRef& operator=(ComRef other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }

  // Takes a reference the caller already holds.
  static ComRef adopt(T* ptr) {
    ComRef ref;
    ref.ptr_ = ptr;
    return ref;
  }
  // Adds a reference of its own.
  static ComRef share(T* ptr) {
    if (ptr != nullptr) ptr->AddRef();
    return adopt(ptr);
  }

  void reset() {
    if (ptr_ != nullptr) std::exchange(ptr_, nullptr)->Release();
  }
  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  // For out-parameters: releases what it held and hands out the slot.
  T** put() {
    reset();
    return &ptr_;
  }

  // QueryInterface for another interface that declares its `iid`.
  template <class U>
  ComRef<U> as() const {
    ComRef<U> other;
    if (ptr_ != nullptr) ptr_->QueryInterface(U::iid, reinterpret_cast<void**>(other.put()));
    return other;
  }

 private:
  T* ptr_ = nullptr;
};

// A COM object implementing one handler interface (Invoke with the interface's parameters) by
// calling a function. It deletes itself when its last reference is released.
template <class Interface, class... Args>
class Handler final : public Interface {
 public:
  using Function = std::function<HRESULT(Args...)>;

  static ComRef<Interface> make(Function function) {
    // COM reference counting owns the object from here on.
    return ComRef<Interface>::adopt(std::make_unique<Handler>(std::move(function)).release());
  }
  explicit Handler(Function function) : function_(std::move(function)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == Interface::iid) {
      *out = static_cast<Interface*>(this);
      AddRef();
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
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    return function_ ? function_(args...) : S_OK;
  }

 private:
  std::atomic<ULONG> references_{1};
  Function function_;
};

// Takes a string the runtime allocated with CoTaskMemAlloc, frees it, and answers it as UTF-8.
inline std::string take_co_string(LPWSTR text) {
  if (text == nullptr) return {};
  std::string out = from_wide(text);
  CoTaskMemFree(text);
  return out;
}

// "0x80070002"
inline std::string hresult_text(HRESULT result) {
  char text[16];
  wsprintfA(text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

}  // namespace qm::win32
