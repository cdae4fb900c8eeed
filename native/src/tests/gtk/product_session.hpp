// The end-to-end harness with the program behind it: its context over the fixture front end and
// its shell exactly as runApplication assembles it (the opener with link interception, the
// command registry), on the real GTK backend.
#pragma once

#include <filesystem>
#include <functional>

#include "session.hpp"
#include "trellis/assets.hpp"
#include "trellis/context.hpp"

namespace vireon::test {

// The program's context over `assets`, its one window `main` opening `url`, keeping its browsing
// data in `dataFolder`, with the inspector off so no page opens it.
trellis::AppContext productContext(const trellis::AssetTable& assets, trellis::WebviewUrl url,
                                   const std::filesystem::path& dataFolder);

// Session::run on the program's own shell.
int runProductSession(trellis::AppContext context,
                      const std::function<void(trellis::gtk::test::Session&)>& body);

}  // namespace vireon::test
