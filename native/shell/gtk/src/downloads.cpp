/*
 * Saves page downloads by writing each into a staging folder and renaming it into place once
 * complete. `onStarted` asks the policy and creates an `Active` record, which the later signal
 * handlers share: `onDecideDestination` reserves the staging folder, `onFailed` empties it, and
 * `onFinished` moves the file, announces it and frees the record. WebKit emits `finished` after a
 * failure as well, so that handler is the common end of both paths.
 */
#include "downloads.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "trellis/concat.hpp"
#include "trellis/live/download_names.hpp"

namespace trellis::gtk {
namespace {

// Far more than anyone keeps; past it something is wrong with the folder.
constexpr unsigned kMaxAlternatives = 10000;

// Reads `errno`, so call it before anything else can overwrite the failed call's value.
Error fileError(std::string_view what, const std::filesystem::path& path) {
  return Error{concat({what, " ", path.string(), ": ", std::strerror(errno)})};
}

// Gives `from` the name `to` unless `to` exists; EEXIST in errno when it does.
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  // The kernel checks and renames in one step, so a file created by another program at that moment
  // is not replaced.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the flag: a hard link fails the same way on an existing name.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  // Both names now refer to the same file. A failure here can be ignored, since `completeDownload`
  // removes the whole staging folder next.
  unlink(from.c_str());
  return true;
}

}  // namespace

Expected<DownloadTarget> reserveDownload(const std::filesystem::path& folder,
                                         std::string_view suggestedName) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return Error{concat({"cannot create ", folder.string(), ": ", error.message()})};
  // Hidden, and readable by this user only, like the files the engine writes into it.
  std::string pattern = (folder / ".download-XXXXXX").string();
  // Replaces the X's in `pattern` itself, which then holds the real path. Staging inside `folder`
  // keeps the later rename on one file system, which both rename and link need.
  if (!mkdtemp(pattern.data())) return fileError("cannot create a folder in", folder);
  return DownloadTarget{folder, pattern, sanitiseDownloadName(suggestedName)};
}

Expected<std::filesystem::path> completeDownload(const DownloadTarget& target) {
  // Tries the rename instead of checking for the name first. With the first two names taken, the
  // third try succeeds; an error other than `EEXIST` would recur under other names and ends the
  // loop.
  for (unsigned number = 0; number < kMaxAlternatives; ++number) {
    const std::filesystem::path final = target.folder / numberedName(target.name, number);
    if (renameNoReplace(target.partial(), final)) {
      discardDownload(target);
      return final;
    }
    if (errno != EEXIST) return fileError("cannot rename", target.partial());
  }
  // The staging folder is left in place on errors, so the finished bytes survive.
  return Error{concat({"no unused name for ", target.name, " in ", target.folder.string()})};
}

void discardDownload(const DownloadTarget& target) {
  std::error_code ignored;
  // The overload with an error code reports failure without throwing, which matters because the
  // destructor comes through here.
  std::filesystem::remove_all(target.staging, ignored);
}

// Handler data for one admitted download, owned through the raw pointers in `active_` and freed by
// `onFinished` or the destructor. `target` stays empty until a destination has been reserved.
struct Downloads::Active {
  Downloads* owner;
  GObjectPtr<WebKitDownload> download;
  UrlOrigin origin;  // what it counts against
  std::optional<DownloadTarget> target;
  bool failed = false;
};

Downloads::~Downloads() {
  // Goes first so that notification clicks find the owner gone.
  self_.reset();
  for (Active* active : active_) {
    // Disconnected before the cancel, which would otherwise lead `onFailed` and `onFinished` to a
    // record deleted here.
    g_signal_handlers_disconnect_by_data(active->download.get(), active);
    webkit_download_cancel(active->download.get());
    if (active->target) discardDownload(*active->target);
    delete active;
  }
  // The map holds plain pointers without a reference, so the contexts must still be alive at this
  // point.
  for (const auto& [context, service] : watched_) {
    g_signal_handlers_disconnect_by_data(context, this);
  }
}

void Downloads::watch(WebKitWebContext* context, const LiveTexts& texts,
                      std::string_view productName, std::string_view serviceUrl) {
  // Only the address is kept per context. Texts and product name apply to all downloads from the
  // latest call on, and `texts` must outlive this object.
  texts_ = &texts;
  productName_ = productName;
  if (!watched_.emplace(context, serviceUrl).second) return;
  g_signal_connect(context, "download-started", G_CALLBACK(onStarted), this);
}

void Downloads::onStarted(WebKitWebContext* context, WebKitDownload* download, gpointer self) {
  auto& downloads = *static_cast<Downloads*>(self);
  const char* url = webkit_uri_request_get_uri(webkit_download_get_request(download));
  const std::optional<UrlOrigin> origin = downloadOrigin(url ? url : "");
  const auto service = downloads.watched_.find(context);
  const DownloadPolicy::Verdict verdict = downloads.policy_.admit(
      origin, service != downloads.watched_.end() ? service->second : std::string_view());
  if (verdict != DownloadPolicy::Verdict::Start) {
    g_warning("download of %s refused: %s", url ? url : "?",
              verdict == DownloadPolicy::Verdict::TooMany
                  ? "its site already runs as many downloads as it may"
                  : "it is not the service's own");
    // Cancelled before any handler is connected, so no record exists and `policy_.finished` is not
    // called for it.
    webkit_download_cancel(download);
    return;
  }
  // Dereferencing `origin` relies on the policy giving `Start` only when there is one.
  auto* active = new Active{&downloads, retain(download), *origin, std::nullopt};
  downloads.active_.insert(active);
  g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), active);
  g_signal_connect(download, "failed", G_CALLBACK(onFailed), active);
  g_signal_connect(download, "finished", G_CALLBACK(onFinished), active);
}

gboolean Downloads::onDecideDestination(WebKitDownload* download, const char* suggested,
                                        gpointer data) {
  auto& active = *static_cast<Active*>(data);
  Expected<std::filesystem::path> folder = active.owner->setup_.folder();
  Expected<DownloadTarget> target = folder ? reserveDownload(*folder, suggested ? suggested : "")
                                           : Expected<DownloadTarget>(folder.error());
  if (!target) {
    g_warning("download not saved: %s", target.error().message.c_str());
    // `target` is still empty, which tells `onFinished` that there is nothing to move.
    webkit_download_cancel(download);
    return TRUE;
  }
  active.target = std::move(*target);
  GCharPtr uri(g_filename_to_uri(active.target->partial().c_str(), nullptr, nullptr));
  // The folder is new and empty: nothing in it may be overwritten, because nothing is there.
  webkit_download_set_allow_overwrite(download, FALSE);
  // WebKit is given a URI here, and `g_filename_to_uri` needs an absolute path, so the folder must
  // be absolute.
  webkit_download_set_destination(download, uri.get());
  return TRUE;
}

void Downloads::onFailed(WebKitDownload*, GError*, gpointer data) {
  auto& active = *static_cast<Active*>(data);
  // The record is not freed here, because `onFinished` still needs it.
  active.failed = true;
  // Nothing half-written stays behind, and nothing in the Downloads folder was ever touched.
  if (active.target) discardDownload(*active.target);
}

void Downloads::onFinished(WebKitDownload*, gpointer data) {
  std::unique_ptr<Active> active(static_cast<Active*>(data));
  Downloads& owner = *active->owner;
  // Taken out of the set before the record is freed, so the destructor cannot delete it again.
  owner.active_.erase(active.get());
  // Runs for failures too, giving the origin its place back in the policy.
  owner.policy_.finished(active->origin);
  g_signal_handlers_disconnect_by_data(active->download.get(), active.get());
  if (active->failed || !active->target) return;
  Expected<std::filesystem::path> saved = completeDownload(*active->target);
  if (!saved) {
    // The bytes stay where they were written rather than being lost.
    g_warning("download kept as %s: %s", active->target->partial().c_str(),
              saved.error().message.c_str());
    return;
  }
  owner.announce(*saved);
}

void Downloads::announce(const std::filesystem::path& saved) {
  const std::string showLabel(texts_->showInFolder);
  // The body click and the button share one label and one handler, which ignores the key. Origin
  // and tag stay empty, so the limiter is skipped and each finished download gets its own
  // notification.
  setup_.notifier.show({
      productName_,
      std::string(texts_->downloadFinished),
      saved.filename().string(),
      {{std::string(DesktopNotifier::kDefaultAction), showLabel}, {"show-in-folder", showLabel}},
      [alive = std::weak_ptr<Downloads*>(self_), saved](std::string_view) {
        const auto owner = alive.lock();
        if (!owner) return;
        const std::filesystem::path items[] = {saved};
        if (auto shown = (*owner)->setup_.opener.revealItems(saved.parent_path(), items); !shown) {
          g_warning("cannot show the download: %s", shown.error().message.c_str());
        }
      },
  });
}

}  // namespace trellis::gtk
