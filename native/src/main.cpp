// Linux entry: the program takes no arguments, so argv is never looked at.
#include <iostream>

#include "platform_backend.hpp"
#include "run_application.hpp"
#include "trellis/gtk/single_instance.hpp"
#include "vireon/context.hpp"
#include "vireon/service.hpp"

int main() {
  // Before anything of its own is built: a second launch only hands over to the running one,
  // which keeps a single engine on the user's browsing data.
  auto instance = trellis::gtk::SingleInstance::claim(vireon::appIdFromHost(vireon::kServiceHost),
                                                      VIREON_PRODUCT_NAME,
                                                      std::string(vireon::kMainWindowLabel));
  if (!instance) {
    std::cerr << vireon::kBuildFailedPrefix << instance.error().message << std::endl;
    return vireon::kFatalExitStatus;
  }
  if (instance->handedOver()) return 0;
  vireon::runApplication(vireon::makePlatformBackend);
}
