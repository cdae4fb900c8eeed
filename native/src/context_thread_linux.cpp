/*
 * Runs a function on a new pthread with a fixed stack size and blocks until it ends. The pthread
 * calls return their error codes directly, so errno is not consulted.
 */
#include <pthread.h>

#include <cstring>
#include <memory>
#include <string>

#include "context_thread.hpp"

namespace vireon {
namespace {

// Linux keeps 15 bytes of a thread name; the rest of the fixed name is cut off.
constexpr std::size_t kLinuxNameBytes = 15;

struct AttrDestroy {
  void operator()(pthread_attr_t* attr) const { pthread_attr_destroy(attr); }
};

trellis::Error osError(int code) {
  return trellis::Error{std::string(std::strerror(code)) + " (os error " + std::to_string(code) +
                        ")"};
}

void* threadMain(void* arg) {
  // A longer name would make pthread_setname_np fail and set nothing; the cut leaves
  // "vireon-generate".
  const std::string name(kContextThreadName.substr(0, kLinuxNameBytes));
  pthread_setname_np(pthread_self(), name.c_str());
  (*static_cast<std::function<void()>*>(arg))();
  return nullptr;
}

}  // namespace

trellis::Expected<void> runOnContextThread(std::function<void()> body) {
  pthread_attr_t attrStorage;
  if (const int rc = pthread_attr_init(&attrStorage); rc != 0) return osError(rc);
  const std::unique_ptr<pthread_attr_t, AttrDestroy> attr(&attrStorage);
  if (const int rc = pthread_attr_setstacksize(attr.get(), kContextThreadStackBytes); rc != 0) {
    return osError(rc);
  }
  pthread_t thread;
  // The thread gets the address of this call's own `body`, which stays valid because the join
  // below keeps this frame alive until the thread ends.
  if (const int rc = pthread_create(&thread, attr.get(), threadMain, &body); rc != 0) {
    return osError(rc);
  }
  if (const int rc = pthread_join(thread, nullptr); rc != 0) return osError(rc);
  return {};
}

}  // namespace vireon
