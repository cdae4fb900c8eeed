/*
 * Starts the same program as the normal entry points, but on a headless backend and without
 * handing over to a lasting event loop.
 */
#include "headless_product.hpp"

#include "run_application.hpp"
#include "vireon/context.hpp"
#include "vireon/embedded_assets.hpp"

namespace vireon {

trellis::Expected<HeadlessProduct> startHeadlessProduct() {
  trellis::Expected<trellis::AppContext> context = buildAppContext(embeddedAssets());
  if (!context) return context.error();
  return startHeadlessProduct(std::move(context.value()));
}

trellis::Expected<HeadlessProduct> startHeadlessProduct(trellis::AppContext context) {
  auto backend = std::make_unique<trellis::HeadlessBackend>();
  // Taken before the move below empties `backend`. The heap object keeps its address when
  // ownership passes on, so the pointer stays usable for as long as the app lives.
  trellis::HeadlessBackend* backendView = backend.get();
  trellis::Expected<trellis::App> app =
      productBuilder().build(std::move(context), std::move(backend));
  if (!app) return app.error();
  if (const int status = app->exec(); status != 0) {
    return trellis::Error{"start-up windows failed with status " + std::to_string(status)};
  }
  return HeadlessProduct{std::move(app.value()), backendView};
}

trellis::Expected<std::unique_ptr<trellis::Backend>> makeHeadlessBackend() {
  return std::unique_ptr<trellis::Backend>(std::make_unique<trellis::HeadlessBackend>());
}

}  // namespace vireon
