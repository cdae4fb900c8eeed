/*
 * Wraps a command's outcome as an "ok" or "err" envelope and sends it to the page. Every path, the
 * destructor's included, ends in answer, where the first one wins.
 */
#include <cassert>

#include "trellis/shell.hpp"

namespace trellis {

Responder::~Responder() {
  // A handler that returns without answering would leave the page's promise pending forever.
  if (!answered_) answer({{"err", "command finished without an answer"}});
}

void Responder::resolve(nlohmann::json value) {
  nlohmann::json envelope = nlohmann::json::object();
  envelope["ok"] = std::move(value);
  answer(std::move(envelope));
}

void Responder::reject(std::string message) { answer({{"err", std::move(message)}}); }

void Responder::settle(Expected<nlohmann::json> result) {
  if (result) {
    resolve(std::move(result).value());
  } else {
    reject(result.error().message);
  }
}

void Responder::answer(nlohmann::json envelope) {
  assert(!answered_ && "a command call is answered exactly once");
  if (answered_) return;
  // Set before sending, so a nested answer made during send_ is not sent as well.
  answered_ = true;
  if (send_) send_(envelope);
}

}  // namespace trellis
