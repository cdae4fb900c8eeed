// Downloads started by pages: saved into the user's Downloads folder under a safe, unused name,
// written under a partial name until complete, and announced on the desktop when done.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "desktop_notifier.hpp"
#include "trellis/expected.hpp"
#include "trellis/live/live_texts.hpp"
#include "trellis/opener.hpp"

namespace trellis::gtk {

// The user's Downloads folder as the path module reports it.
Expected<std::filesystem::path> userDownloadsFolder();

// The final and partial paths of one download, with the partial file already created (so that
// it is this download's alone). Fails when the folder cannot take a new file.
struct DownloadTarget {
  std::filesystem::path folder;
  std::string name;  // sanitised; the final name is its `number`th alternative
  unsigned number = 0;
  std::filesystem::path final() const;
  std::filesystem::path partial() const;
};
Expected<DownloadTarget> reserveDownload(const std::filesystem::path& folder,
                                         std::string_view suggestedName);
// Moves the complete partial file to its final name, or to the next unused numbered name if
// something took that name meanwhile; never replaces a file. The name it was saved under.
Expected<std::filesystem::path> completeDownload(const DownloadTarget& target);

class Downloads {
 public:
  struct Setup {
    SystemOpener& opener;
    DesktopNotifier& notifier;
    std::function<Expected<std::filesystem::path>()> folder;
  };
  explicit Downloads(Setup setup) : setup_(std::move(setup)) {}
  ~Downloads();
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;

  // Handles the downloads of `context` from now on (once per context); the notification speaks
  // with `texts` and names `productName`.
  void watch(WebKitWebContext* context, const LiveTexts& texts, std::string_view productName);

 private:
  struct Active;
  static void onStarted(WebKitWebContext*, WebKitDownload* download, gpointer self);
  static gboolean onDecideDestination(WebKitDownload* download, const char* suggested,
                                      gpointer active);
  static void onFailed(WebKitDownload*, GError* error, gpointer active);
  static void onFinished(WebKitDownload* download, gpointer active);

  void announce(const std::filesystem::path& saved);

  Setup setup_;
  const LiveTexts* texts_ = &kEnglishLiveTexts;
  std::string productName_;
  std::set<WebKitWebContext*> watched_;
  std::set<Active*> active_;
  // Lets notification clicks that come after this is gone find out.
  std::shared_ptr<Downloads*> self_ = std::make_shared<Downloads*>(this);
};

}  // namespace trellis::gtk
