/*
 * Checks which version strings count as an installed runtime and how the probe chooses among
 * several registry locations. The fixture names its keys after the process, so parallel runs do
 * not meet, and hands the locations to findRuntimeVersion in index order. SetUp only prepares the
 * names; a key comes into being when setString or setDword first writes to it, so a test's
 * untouched locations are missing keys. TearDown removes the whole tree.
 */
#include "trellis/win32/runtime_probe.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace trellis::win32 {
namespace {

TEST(RuntimeProbe, WhichRecordedVersionsCountAsInstalled) {
  const struct {
    std::wstring_view pv;
    bool installed;
  } cases[] = {
      {L"", false},       {L"0.0.0.0", false}, {L"120.0.2210.91", true},
      {L"1.0.0.0", true}, {L"0.0.0.1", true},
  };
  for (const auto& [pv, installed] : cases) {
    EXPECT_EQ(isInstalledVersion(pv), installed) << std::wstring(pv).size();
  }
}

// Three private client keys under HKCU stand in for the installer's three locations, so the
// order and the reading of values are tested without touching the real ones.
class RuntimeProbeRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = L"Software\\TrellisRuntimeProbeTest-" + std::to_wstring(GetCurrentProcessId());
    for (std::size_t i = 0; i < subkeys_.size(); ++i) {
      subkeys_[i] = root_ + L"\\location" + std::to_wstring(i);
      locations_[i] = {HKEY_CURRENT_USER, 0, subkeys_[i].c_str()};
    }
  }
  // The result is ignored because a test that wrote nothing has no tree to delete.
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, root_.c_str()); }

  void setString(std::size_t location, const wchar_t* name, std::wstring_view value) {
    HKEY key = nullptr;
    // Creates the missing parent keys too, and opens the key if it already exists.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, subkeys_[location].c_str(), 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // A string_view need not end in a terminator, and REG_SZ data should. The size below counts
    // it: "120.0.2210.91" is 13 characters, stored as 14 * 2 = 28 bytes.
    const std::wstring stored(value);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(stored.c_str()),
                   static_cast<DWORD>((stored.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  void setDword(std::size_t location, const wchar_t* name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, subkeys_[location].c_str(), 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
  }
  std::optional<std::wstring> probe() const { return findRuntimeVersion(locations_); }

  std::wstring root_;
  std::array<std::wstring, 3> subkeys_;
  std::array<RegistryLocation, 3> locations_{};
};

TEST_F(RuntimeProbeRegistry, NoKeysMeansNoRuntime) { EXPECT_EQ(probe(), std::nullopt); }

TEST_F(RuntimeProbeRegistry, LeftoverKeysWithoutAVersionMeanNoRuntime) {
  setString(0, L"pv", L"");
  setString(1, L"pv", L"0.0.0.0");
  setString(2, L"name", L"120.0.2210.91");  // a value, but not the version
  EXPECT_EQ(probe(), std::nullopt);
}

TEST_F(RuntimeProbeRegistry, AVersionThatIsNotAStringIsIgnored) {
  // The value name is right and only its type is wrong, so the type must be checked.
  setDword(0, L"pv", 120);
  EXPECT_EQ(probe(), std::nullopt);
}

TEST_F(RuntimeProbeRegistry, TheFirstLocationWithAVersionWins) {
  // Location 0 has no key and is passed over. Location 2 holds the higher version, yet order
  // decides.
  setString(1, L"pv", L"119.0.2151.97");
  setString(2, L"pv", L"120.0.2210.91");
  EXPECT_EQ(probe(), L"119.0.2151.97");
}

TEST_F(RuntimeProbeRegistry, AnEmptiedLocationFallsThroughToTheNext) {
  setString(0, L"pv", L"0.0.0.0");
  setString(2, L"pv", L"120.0.2210.91");
  EXPECT_EQ(probe(), L"120.0.2210.91");
}

}  // namespace
}  // namespace trellis::win32
