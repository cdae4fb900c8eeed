/*
 * Builds the COM object through which the web runtime reads its start-up options.
 * makeEnvironmentOptions moves the given strings into a new object; the string getters hand them
 * out through coTaskCopy, and the setters overwrite what the object holds, so a later read sees
 * the new value.
 */
#include "environment_options.hpp"

namespace trellis::win32 {
namespace {

class EnvironmentOptions final : public ComObject<wv::ICoreWebView2EnvironmentOptions> {
 public:
  explicit EnvironmentOptions(EnvironmentOptionValues values) : values_(std::move(values)) {}

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return coTaskCopy(values_.additionalBrowserArguments, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    return put(values_.additionalBrowserArguments, value);
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
    return coTaskCopy(values_.language, value);
  }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    return put(values_.language, value);
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return coTaskCopy(values_.targetCompatibleBrowserVersion, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    return put(values_.targetCompatibleBrowserVersion, value);
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    // A null out pointer is answered with E_POINTER before anything is written through it.
    if (!allow) return E_POINTER;
    *allow = allowSingleSignOn_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    allowSingleSignOn_ = allow;
    return S_OK;
  }

 private:
  static HRESULT put(std::wstring& field, LPCWSTR value) {
    // Null clears the field: a std::wstring must not be assigned from a null pointer, so an empty
    // literal stands in for it.
    field = value ? value : L"";
    return S_OK;
  }

  EnvironmentOptionValues values_;
  // EnvironmentOptionValues has no member for this, so it starts as FALSE and changes through the
  // setter alone.
  BOOL allowSingleSignOn_ = FALSE;
};

}  // namespace

ComPtr<wv::ICoreWebView2EnvironmentOptions> makeEnvironmentOptions(EnvironmentOptionValues values) {
  return ComPtr<wv::ICoreWebView2EnvironmentOptions>::adopt(
      new EnvironmentOptions(std::move(values)));
}

}  // namespace trellis::win32
