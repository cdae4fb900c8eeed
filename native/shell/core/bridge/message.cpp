#include "base64.hpp"
#include "trellis/bridge.hpp"

namespace trellis {

Expected<BridgeMessage> parseBridgeMessage(std::string_view body) {
  nlohmann::json message = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return Error{"a bridge message is a JSON object"};
  const auto key = message.find("key");
  const auto cmd = message.find("cmd");
  if (key == message.end() || !key->is_string()) return Error{"a bridge message needs a \"key\""};
  if (cmd == message.end() || !cmd->is_string()) return Error{"a bridge message needs a \"cmd\""};

  BridgeMessage parsed;
  parsed.key = key->get<std::string>();
  parsed.cmd = cmd->get<std::string>();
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
  if (const auto id = message.find("id"); id != message.end()) parsed.id = std::move(*id);
  return parsed;
}

}  // namespace trellis
