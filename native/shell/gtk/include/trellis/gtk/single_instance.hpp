// One running instance per user session, through the toolkit's application object. The first
// process of an application identifier owns that identifier on the session bus; a later launch
// finds it taken, asks its owner to bring its window forward, and ends. The process is named after
// the identifier too, so its windows carry it as X11 class and Wayland application id (how
// desktops match a running window to the installed desktop entry and icon) and assistive
// technology announces the program by it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "trellis/expected.hpp"

namespace trellis::gtk {

class SingleInstance {
 public:
  // Call before the backend is made. Names the process `appId` and the program `displayName`,
  // opens the display, then registers `appId` on the session bus; when another process holds it,
  // activates that one (with this launch's startup-notification id or activation token), which
  // un-minimises, raises and focuses its window whose label is `window`, and reports a
  // hand-over. With no session bus the process runs as the one instance. An error when there is
  // no display or the bus refuses the registration.
  static Expected<SingleInstance> claim(std::string_view appId, std::string_view displayName,
                                        std::string window);

  SingleInstance(SingleInstance&&) noexcept;
  SingleInstance& operator=(SingleInstance&&) noexcept;
  ~SingleInstance();

  // True when another process runs and was asked to come forward: this one has nothing to do.
  bool handedOver() const { return handedOver_; }

 private:
  struct Claim;
  SingleInstance(std::unique_ptr<Claim> claim, bool handedOver);

  // Held for the life of the first instance, which is the process's: the application object
  // and what it answers with. (Let go of while registered, the object complains.)
  std::unique_ptr<Claim> claim_;
  bool handedOver_ = false;
};

}  // namespace trellis::gtk
