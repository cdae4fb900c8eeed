// The version block that Windows shows in the program's file properties: product name "Vireon"
// and version 1.0.0, read back from the built vireon.exe through the system's own version API.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "trellis/win32/text.hpp"

namespace {

// The test program is built into the same folder as the program.
std::filesystem::path programPath() {
  std::wstring self(MAX_PATH, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  return std::filesystem::path(self).parent_path() / L"vireon.exe";
}

class ProgramVersionBlock : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring path = programPath().wstring();
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
    ASSERT_NE(size, 0u) << "no version block in " << trellis::narrow(path);
    block_.resize(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block_.data()));
  }

  std::string text(const wchar_t* key) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\000004b0\\") + key;
    if (!VerQueryValueW(block_.data(), path.c_str(), &value, &length) || length == 0) return {};
    return trellis::narrow(static_cast<const wchar_t*>(value));
  }

  std::vector<BYTE> block_;
};

TEST_F(ProgramVersionBlock, NamesTheProduct) {
  for (const wchar_t* key : {L"CompanyName", L"FileDescription", L"ProductName"}) {
    EXPECT_EQ(text(key), "Vireon") << trellis::narrow(key);
  }
  EXPECT_NE(text(L"LegalCopyright").find("Vireon"), std::string::npos);
}

TEST_F(ProgramVersionBlock, CarriesThePackageVersion) {
  EXPECT_EQ(text(L"FileVersion"), "1.0.0");
  EXPECT_EQ(text(L"ProductVersion"), "1.0.0");

  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block_.data(), L"\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  // 1.0.0.0
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);
}

}  // namespace
