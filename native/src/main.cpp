// Linux entry: the program takes no arguments, so argv is never looked at.
#include "platform_backend.hpp"
#include "run_application.hpp"

int main() { vireon::runApplication(vireon::makePlatformBackend); }
