// Downloads started by pages: saved into the user's Downloads folder under a safe, unused name,
// written in a folder of its own until complete, and announced on the desktop when done.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "desktop_notifier.hpp"
#include "trellis/expected.hpp"
#include "trellis/live/download_policy.hpp"
#include "trellis/live/live_texts.hpp"
#include "trellis/opener.hpp"

namespace trellis::gtk {

// The user's Downloads folder as the path module reports it.
Expected<std::filesystem::path> userDownloadsFolder();

// Where one download is written until it is complete: a folder of its own, made for it inside
// the Downloads folder, so that no name the engine writes under (the destination, or any
// temporary name it derives from it) can be a file the user has. Fails when the folder cannot
// take a new one.
struct DownloadTarget {
  std::filesystem::path folder;   // the Downloads folder
  std::filesystem::path staging;  // ours alone, inside `folder`
  std::string name;               // sanitised
  std::filesystem::path partial() const { return staging / name; }
};
Expected<DownloadTarget> reserveDownload(const std::filesystem::path& folder,
                                         std::string_view suggestedName);
// Moves the complete file into the Downloads folder under its name, or the next unused numbered
// name if that one is taken (even by a file that appeared while the download ran); never replaces
// a file. Removes the staging folder. The name it was saved under.
Expected<std::filesystem::path> completeDownload(const DownloadTarget& target);
// Removes the staging folder with whatever the engine left in it.
void discardDownload(const DownloadTarget& target);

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
  // with `texts` and names `productName`. Only files of `serviceUrl`'s origin, the address the
  // context's window was opened on, are saved without asking.
  void watch(WebKitWebContext* context, const LiveTexts& texts, std::string_view productName,
             std::string_view serviceUrl);

 private:
  struct Active;
  static void onStarted(WebKitWebContext* context, WebKitDownload* download, gpointer self);
  static gboolean onDecideDestination(WebKitDownload* download, const char* suggested,
                                      gpointer active);
  static void onFailed(WebKitDownload*, GError* error, gpointer active);
  static void onFinished(WebKitDownload* download, gpointer active);

  void announce(const std::filesystem::path& saved);

  Setup setup_;
  const LiveTexts* texts_ = &kEnglishLiveTexts;
  std::string productName_;
  std::map<WebKitWebContext*, std::string> watched_;  // with its service's address
  DownloadPolicy policy_;
  std::set<Active*> active_;
  // Lets notification clicks that come after this is gone find out.
  std::shared_ptr<Downloads*> self_ = std::make_shared<Downloads*>(this);
};

}  // namespace trellis::gtk
