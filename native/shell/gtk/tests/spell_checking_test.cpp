/*
 * Checks that locale names are reduced to distinct languages in their original order, with C and
 * POSIX yielding none.
 */
#include "spell_checking.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace trellis::gtk {
namespace {

TEST(SpellingLanguages, TheLocalesLanguagesEachOnceWithoutCodesetOrModifier) {
  const struct {
    std::vector<const char*> names;  // as g_get_language_names gives them
    std::vector<std::string> languages;
  } cases[] = {
      {{"en_US.UTF-8", "en_US", "en.UTF-8", "en", "C"}, {"en_US", "en"}},
      {{"de_DE@euro", "de_DE", "de@euro", "de", "C"}, {"de_DE", "de"}},
      {{"fr_CA", "fr", "en_GB", "en", "C"}, {"fr_CA", "fr", "en_GB", "en"}},
      {{"C.UTF-8", "C"}, {}},
      {{"POSIX", "C"}, {}},
      {{"C"}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    std::vector<const char*> names = c.names;
    // The list must end in a null, as GLib's own does; in the empty case that is its only entry.
    names.push_back(nullptr);
    EXPECT_EQ(spellingLanguages(names.data()), c.languages) << (c.names.empty() ? "" : c.names[0]);
  }
}

}  // namespace
}  // namespace trellis::gtk
