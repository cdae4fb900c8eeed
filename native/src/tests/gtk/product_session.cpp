/*
 * Turns a failed context build into an exception, points the first window at the caller's page and
 * data folder, and hands the finished context, together with the product's builder, to the GTK
 * session.
 */
#include "product_session.hpp"

#include <stdexcept>

#include "run_application.hpp"
#include "vireon/context.hpp"

namespace vireon::test {

trellis::AppContext productContext(const trellis::AssetTable& assets, trellis::WebviewUrl url,
                                   const std::filesystem::path& dataFolder) {
  trellis::Expected<trellis::AppContext> built = buildAppContext(assets);
  if (!built) throw std::runtime_error(built.error().message);
  trellis::AppContext context = std::move(*built);
  // at() throws std::out_of_range if the settings hold no window.
  trellis::WindowSettings& main = context.settings.windows.at(0);
  main.url = std::move(url);
  main.dataDirectory = dataFolder;
  main.devtools = false;
  return context;
}

int runProductSession(trellis::AppContext context,
                      const std::function<void(trellis::gtk::test::Session&)>& body) {
  return trellis::gtk::test::Session::run(productBuilder(), std::move(context), body);
}

}  // namespace vireon::test
