// Kept apart from the rest of the builder so that programs building on a backend of their own
// (tests, probes) do not need a linked makeBackend.
#include "trellis/backend.hpp"
#include "trellis/shell.hpp"

namespace trellis {

Expected<App> Builder::build(AppContext context) && {
  Expected<std::unique_ptr<Backend>> backend = makeBackend();
  if (!backend) return backend.error();
  return std::move(*this).build(std::move(context), std::move(*backend));
}

}  // namespace trellis
