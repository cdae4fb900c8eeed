#include "trellis/base64.hpp"
#include "trellis/bridge.hpp"
#include "trellis/json_text.hpp"

namespace trellis {
namespace {

// The envelope object is one level; its payload may take this many more.
constexpr std::size_t kMaxMessageDepth = kMaxPayloadDepth + 1;

// Parses a message too deep to hold: keeps only the envelope's plain members (key, cmd, a
// numeric or text id), so that the call can still be answered. The parser itself keeps its own
// stack; nothing below the envelope is built.
nlohmann::json parseEnvelopeOnly(std::string_view body) {
  const nlohmann::json::parser_callback_t keepPlainMembers =
      [](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        const bool opensContainer = event == nlohmann::json::parse_event_t::object_start ||
                                    event == nlohmann::json::parse_event_t::array_start;
        return depth == 0 || !opensContainer;
      };
  return nlohmann::json::parse(body, keepPlainMembers, /*allow_exceptions=*/false);
}

// Everything past the key; an error for a message that carries no call that can run.
Expected<void> readCall(nlohmann::json& message, BridgeMessage& parsed) {
  const auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return Error{"a bridge message needs a \"cmd\""};
  // Moved out of the parsed message rather than copied: a call costs no more allocations for them.
  parsed.cmd = std::move(cmd->get_ref<std::string&>());
  if (const auto document = message.find("document"); document != message.end()) {
    if (!document->is_string()) return Error{"\"document\" is the calling page's URL"};
    parsed.document = std::move(document->get_ref<std::string&>());
  }
  const auto payload = message.find("payload");
  const auto bytes = message.find("bytes");
  if (payload != message.end() && bytes != message.end()) {
    return Error{"a bridge message carries \"payload\" or \"bytes\", not both"};
  }
  if (bytes != message.end()) {
    if (!bytes->is_string()) return Error{"\"bytes\" is a Base64 string"};
    std::optional<Bytes> decoded = decodeBase64(bytes->get_ref<const std::string&>());
    if (!decoded) return Error{"\"bytes\" is not valid Base64"};
    parsed.payload = Payload(std::move(*decoded));
  } else if (payload != message.end()) {
    parsed.payload = Payload(std::move(*payload));
  }
  return {};
}

}  // namespace

Expected<BridgeMessage> parseBridgeMessage(std::string_view body) {
  const JsonTextScan scan = scanJsonText(body);
  std::string repaired;
  if (scan.loneSurrogates) {
    repaired = replaceLoneSurrogates(body);
    body = repaired;
  }
  const bool tooDeep = scan.depth > kMaxMessageDepth;
  nlohmann::json message = tooDeep ? parseEnvelopeOnly(body)
                                   : nlohmann::json::parse(body, nullptr,
                                                           /*allow_exceptions=*/false);
  if (!message.is_object()) return Error{"a bridge message is a JSON object"};
  const auto key = message.find("key");
  if (key == message.end() || !key->is_string()) return Error{"a bridge message needs a \"key\""};

  BridgeMessage parsed;
  parsed.key = std::move(key->get_ref<std::string&>());
  if (const auto id = message.find("id"); id != message.end()) parsed.id = std::move(*id);
  if (tooDeep) {
    parsed.fault = "the message nests deeper than " + std::to_string(kMaxPayloadDepth) +
                   " levels of arrays and objects";
  } else if (Expected<void> call = readCall(message, parsed); !call) {
    parsed.fault = std::move(call.error().message);
  }
  return parsed;
}

}  // namespace trellis
