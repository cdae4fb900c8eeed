// One running instance per user session. The first process of an application identifier owns
// that identifier as a name on the session bus; a later launch finds the name taken, asks its
// owner to bring its window forward, and ends. The process is named after the identifier too,
// so its windows carry it as X11 class and Wayland application id, which is how desktops match
// a running window to the installed desktop entry and icon.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "trellis/expected.hpp"

namespace trellis::gtk {

class SingleInstance {
 public:
  // Call before the display is opened. Names the process, then claims `appId` on the session
  // bus; when another process holds it, asks that one (org.freedesktop.Application.Activate,
  // with this launch's startup-notification id or activation token) to un-minimise, raise and
  // focus its window whose label is `window`, and reports a hand-over. With no session bus the
  // process runs as the one instance. An error only when the name is taken but its owner does
  // not answer.
  static Expected<SingleInstance> claim(std::string_view appId, std::string window);

  SingleInstance(SingleInstance&&) noexcept;
  SingleInstance& operator=(SingleInstance&&) noexcept;
  ~SingleInstance();

  // True when another process runs and was asked to come forward: this one has nothing to do.
  bool handedOver() const { return handedOver_; }

 private:
  struct Claim;
  SingleInstance(std::unique_ptr<Claim> claim, bool handedOver);

  // Held for the life of the first instance: the bus connection and the answering object.
  std::unique_ptr<Claim> claim_;
  bool handedOver_ = false;
};

}  // namespace trellis::gtk
