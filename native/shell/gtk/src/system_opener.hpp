// The opener's system side on Linux: the desktop's default handlers through GIO, and the file
// manager through its D-Bus interface. Nothing here ever builds a command line.
#pragma once

#include "trellis/opener.hpp"

namespace trellis::gtk {

class DesktopOpener final : public SystemOpener {
 public:
  Expected<void> openUrl(std::string_view url, std::optional<std::string_view> with) override;
  Expected<void> openPath(std::string_view path, std::optional<std::string_view> with) override;
  Expected<void> revealItems(const std::filesystem::path& folder,
                             std::span<const std::filesystem::path> items) override;
};

}  // namespace trellis::gtk
