// Windows entry point. The program is a GUI-subsystem executable, so no console opens; its fatal
// lines reach standard error only where the caller redirected it. The command line is never
// looked at: the program takes no arguments.
#include <windows.h>

#include <exception>
#include <iostream>

#include "platform_backend.hpp"
#include "run_application.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // runApplication ends the process itself; only an exception can come back here.
  try {
    vireon::runApplication(vireon::makePlatformBackend);
  } catch (const std::exception& error) {
    std::cerr << "fatal error during start-up: " << error.what() << std::endl;
  } catch (...) {
    std::cerr << "fatal error during start-up" << std::endl;
  }
  return vireon::kFatalExitStatus;
}
