// Windows entry point. The program is a GUI-subsystem executable, so no console opens; its fatal
// lines reach standard error only where the caller redirected it. The command line is never
// looked at: the program takes no arguments.
#include <windows.h>

#include <exception>
#include <iostream>
#include <string>

#include "platform_backend.hpp"
#include "run_application.hpp"
#include "trellis/win32/process_setup.hpp"
#include "trellis/win32/single_instance.hpp"
#include "vireon/context.hpp"
#include "vireon/service.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // First of all, as both apply only to windows made afterwards. Any awareness the system grants
  // works: the window's figures follow it.
  trellis::win32::becomeDpiAware();
  // runApplication ends the process itself; only an exception can come back here.
  try {
    const std::string appId = vireon::appIdFromHost(vireon::kServiceHost);
    trellis::win32::setAppUserModelId(appId);
    // Before anything of its own is built: a second launch only brings the running one forward,
    // which keeps a single engine on the user's browsing data.
    auto instance = trellis::win32::SingleInstance::claim(appId);
    if (!instance) {
      std::cerr << instance.error().message << std::endl;
      return vireon::kFatalExitStatus;
    }
    if (instance->handedOver()) return 0;
    vireon::runApplication(vireon::makePlatformBackend);
  } catch (const std::exception& error) {
    std::cerr << "fatal error during start-up: " << error.what() << std::endl;
  } catch (...) {
    std::cerr << "fatal error during start-up" << std::endl;
  }
  return vireon::kFatalExitStatus;
}
