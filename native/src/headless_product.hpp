// The program exactly as runApplication assembles it (real context, opener with link
// interception, CommandRegistry), running on the headless backend. For tests, probes and
// benchmarks; the product never links it.
#pragma once

#include <memory>

#include "trellis/backend.hpp"
#include "trellis/expected.hpp"
#include "trellis/headless.hpp"
#include "trellis/shell.hpp"

namespace vireon {

struct HeadlessProduct {
  trellis::App app;
  trellis::HeadlessBackend* backend;  // owned by `app`
};

// Builds the context, the shell and its start-up windows (`main`, on the dashboard address).
trellis::Expected<HeadlessProduct> startHeadlessProduct();
// The same around a context already built (buildAppContext), for callers that start many.
trellis::Expected<HeadlessProduct> startHeadlessProduct(trellis::AppContext context);

// The backend factory runApplication takes, making a headless backend.
trellis::Expected<std::unique_ptr<trellis::Backend>> makeHeadlessBackend();

}  // namespace vireon
