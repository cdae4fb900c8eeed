// Spelling in text fields, checked in the languages the user reads (the other platform's engine
// does so by default; this one only when asked).
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace trellis::gtk {

// The user's languages from the locale names GLib derives (g_get_language_names), in its order:
// "en_US.UTF-8" and "en_US@euro" give "en_US"; "C" and "POSIX" give none; each once.
std::vector<std::string> spellingLanguages(const char* const* localeNames);

// Turns checking on for `context` in the user's languages. The engine keeps those it has a
// dictionary for and ignores the rest.
void enableSpellChecking(WebKitWebContext* context);

}  // namespace trellis::gtk
