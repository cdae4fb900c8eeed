#include "downloads.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "trellis/concat.hpp"
#include "trellis/live/download_names.hpp"

namespace trellis::gtk {
namespace {

// Far more than anyone keeps; past it something is wrong with the folder.
constexpr unsigned kMaxAlternatives = 10000;

Error fileError(std::string_view what, const std::filesystem::path& path) {
  return Error{concat({what, " ", path.string(), ": ", std::strerror(errno)})};
}

bool nameTaken(const std::filesystem::path& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

// Gives `from` the name `to` unless `to` exists; EEXIST in errno when it does.
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the flag: a hard link fails the same way on an existing name.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  unlink(from.c_str());
  return true;
}

}  // namespace

std::filesystem::path DownloadTarget::final() const { return folder / numberedName(name, number); }

std::filesystem::path DownloadTarget::partial() const {
  return folder / partialName(numberedName(name, number));
}

Expected<DownloadTarget> reserveDownload(const std::filesystem::path& folder,
                                         std::string_view suggestedName) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return Error{concat({"cannot create ", folder.string(), ": ", error.message()})};
  DownloadTarget target{folder, sanitiseDownloadName(suggestedName), 0};
  for (; target.number < kMaxAlternatives; ++target.number) {
    if (nameTaken(target.final())) continue;
    // Creating the partial file claims the name: two downloads of one name started together
    // cannot both pass the check above and then write into one file.
    const int fd = open(target.partial().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      return target;
    }
    if (errno != EEXIST) return fileError("cannot create", target.partial());
  }
  return Error{concat({"no unused name for ", target.name, " in ", folder.string()})};
}

Expected<std::filesystem::path> completeDownload(const DownloadTarget& target) {
  DownloadTarget moved = target;
  for (; moved.number < kMaxAlternatives; ++moved.number) {
    if (renameNoReplace(target.partial(), moved.final())) return moved.final();
    if (errno != EEXIST) return fileError("cannot rename", target.partial());
  }
  return Error{concat({"no unused name for ", target.name, " in ", target.folder.string()})};
}

struct Downloads::Active {
  Downloads* owner;
  GObjectPtr<WebKitDownload> download;
  std::optional<DownloadTarget> target;
  bool failed = false;
};

Downloads::~Downloads() {
  self_.reset();
  for (Active* active : active_) {
    g_signal_handlers_disconnect_by_data(active->download.get(), active);
    webkit_download_cancel(active->download.get());
    if (active->target) unlink(active->target->partial().c_str());
    delete active;
  }
  for (WebKitWebContext* context : watched_) g_signal_handlers_disconnect_by_data(context, this);
}

void Downloads::watch(WebKitWebContext* context, const LiveTexts& texts,
                      std::string_view productName) {
  texts_ = &texts;
  productName_ = productName;
  if (!watched_.insert(context).second) return;
  g_signal_connect(context, "download-started", G_CALLBACK(onStarted), this);
}

void Downloads::onStarted(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  auto& downloads = *static_cast<Downloads*>(self);
  auto* active = new Active{&downloads, retain(download), std::nullopt};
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
    webkit_download_cancel(download);
    return TRUE;
  }
  active.target = std::move(*target);
  GCharPtr uri(g_filename_to_uri(active.target->partial().c_str(), nullptr, nullptr));
  // The partial file is ours (just created empty); the engine writes into it.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri.get());
  return TRUE;
}

void Downloads::onFailed(WebKitDownload*, GError*, gpointer data) {
  auto& active = *static_cast<Active*>(data);
  active.failed = true;
  // Nothing half-written stays behind, and nothing under the final name was ever touched.
  if (active.target) unlink(active.target->partial().c_str());
}

void Downloads::onFinished(WebKitDownload*, gpointer data) {
  std::unique_ptr<Active> active(static_cast<Active*>(data));
  Downloads& owner = *active->owner;
  owner.active_.erase(active.get());
  g_signal_handlers_disconnect_by_data(active->download.get(), active.get());
  if (active->failed || !active->target) return;
  Expected<std::filesystem::path> saved = completeDownload(*active->target);
  if (!saved) {
    // The bytes stay under the partial name rather than being lost.
    g_warning("download kept as %s: %s", active->target->partial().c_str(),
              saved.error().message.c_str());
    return;
  }
  owner.announce(*saved);
}

void Downloads::announce(const std::filesystem::path& saved) {
  const std::string showLabel(texts_->showInFolder);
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
