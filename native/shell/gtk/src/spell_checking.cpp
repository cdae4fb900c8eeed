/*
 * Turns GLib's locale names into a list of spelling languages and hands it to the web context.
 */
#include "spell_checking.hpp"

#include <algorithm>
#include <string_view>

namespace trellis::gtk {

std::vector<std::string> spellingLanguages(const char* const* localeNames) {
  std::vector<std::string> languages;
  for (const char* const* name = localeNames; name && *name; ++name) {
    std::string_view locale(*name);
    // Cuts the encoding or modifier: "de_DE.UTF-8" becomes "de_DE", and a later plain "de_DE" is
    // then skipped as a duplicate.
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") continue;
    if (std::find(languages.begin(), languages.end(), locale) == languages.end()) {
      languages.emplace_back(locale);
    }
  }
  return languages;
}

void enableSpellChecking(WebKitWebContext* context) {
  const std::vector<std::string> languages = spellingLanguages(g_get_language_names());
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  // With no usable locale, checking stays on and the language list is left untouched.
  if (languages.empty()) return;
  std::vector<const char*> names;
  for (const std::string& language : languages) names.push_back(language.c_str());
  // The engine reads the array up to a null entry; the pointers borrow from languages, which
  // outlives the call.
  names.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(context, names.data());
}

}  // namespace trellis::gtk
