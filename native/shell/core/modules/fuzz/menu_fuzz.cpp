// Menus built from any item descriptions and changed by any sequence of menu commands, on the
// headless backend, with images for icons; each input is a session on a fresh shell. One record
// per line:
//   <command> <JSON payload>         a menu command ("image|<command>" for the image module)
//   click <id>                       the user clicks the item with that id in the main window
// Every call is answered once and its answer serialises; accelerators the module shows read
// back as themselves.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "menu_model.hpp"
#include "modules.hpp"
#include "trellis/headless.hpp"
#include "trellis/shell.hpp"

namespace {

using nlohmann::json;

void check(bool condition) {
  if (!condition) std::abort();
}

// Every accelerator text in a reply is canonical: it parses, and prints as itself.
void checkAccelerators(const json& value, int depth = 0) {
  if (depth > 8) return;  // replies are a few levels deep; the menus behind them may not be
  if (value.is_object()) {
    if (const auto found = value.find("accelerator"); found != value.end() && found->is_string()) {
      const std::string& text = found->get_ref<const std::string&>();
      const auto parsed = trellis::modules::parseAccelerator(text);
      check(parsed && trellis::acceleratorText(parsed.value()) == text);
    }
  }
  if (value.is_structured()) {
    for (const json& item : value) checkAccelerators(item, depth + 1);
  }
}

class Session {
 public:
  Session() {
    auto backend = std::make_unique<trellis::HeadlessBackend>();
    backend_ = backend.get();
    services_ = std::make_unique<trellis::AppServices>(trellis::AppContext{}, std::move(backend));
    check(static_cast<bool>(backend_->openWindow("main", "trellis://localhost/index.html")));
  }

  void run(std::string_view record) {
    const std::size_t space = record.find(' ');
    const std::string_view command = record.substr(0, space);
    const std::string_view rest =
        space == std::string_view::npos ? std::string_view() : record.substr(space + 1);
    if (command == "click") {
      (void)backend_->activateMenuItem("main", rest);
      return;
    }
    trellis::Payload payload;
    if (!rest.empty()) {
      json parsed = json::parse(rest, nullptr, /*allow_exceptions=*/false);
      if (parsed.is_discarded()) return;
      payload = trellis::Payload(std::move(parsed));
    }
    trellis::Plugin& module = command.starts_with("image|") ? *image_ : *menu_;
    const std::string_view name = command.starts_with("image|") ? command.substr(6) : command;

    int answers = 0;
    json reply;
    bool handled = false;
    {
      trellis::Responder responder([&](const json& envelope) {
        ++answers;
        reply = envelope;
      });
      trellis::CommandCall call{name, payload, {}, "main", "main", responder, *services_};
      handled = module.handle(name, call);
      if (!handled) return;  // the responder answers "finished without an answer"; not ours
    }
    check(answers == 1);
    check(reply.is_object() && reply.size() == 1 &&
          (reply.contains("ok") || reply.contains("err")));
    // As the backends send it to the page.
    (void)reply.dump(-1, ' ', false, json::error_handler_t::replace);
    checkAccelerators(reply);
  }

 private:
  trellis::HeadlessBackend* backend_ = nullptr;
  std::unique_ptr<trellis::AppServices> services_;
  std::unique_ptr<trellis::Plugin> menu_ = trellis::modules::kMenuModule.make();
  std::unique_ptr<trellis::Plugin> image_ = trellis::modules::kImageModule.make();
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  Session session;
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    session.run(input.substr(0, end));
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  }
  return 0;
}
