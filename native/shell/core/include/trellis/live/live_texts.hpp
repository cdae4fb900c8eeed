// What the program tells the user about its pages and downloads, in the program's language.
#pragma once

#include <string_view>

namespace trellis {

struct LiveTexts {
  std::string_view lang;  // the document's language tag
  std::string_view offline;
  std::string_view unreachable;
  // The same for a page that is not the service's own (another site the dashboard went to).
  std::string_view pageUnreachable;
  std::string_view notSecure;
  std::string_view crashed;
  // Under the sentence: that it reconnects by itself, that another site's page does not, or
  // (not secure, crashed) why it will not go on.
  std::string_view reconnecting;
  std::string_view notRetried;
  std::string_view notSecureAdvice;
  std::string_view crashedAdvice;
  std::string_view retry;
  // The button that leaves another site's failed page for the service.
  std::string_view back;
  // The desktop notification for a finished download (its body is the file's name) and its
  // action that shows the file in the file manager.
  std::string_view downloadFinished;
  std::string_view showInFolder;
};

extern const LiveTexts kEnglishLiveTexts;

}  // namespace trellis
