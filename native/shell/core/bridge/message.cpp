#include "trellis/base64.hpp"
#include "trellis/bridge.hpp"
#include "trellis/json_text.hpp"
#include "trellis/message_limits.hpp"

namespace trellis {
namespace {

// The envelope object is one level; its payload may take this many more.
constexpr std::size_t kMaxMessageDepth = kMaxPayloadDepth + 1;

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

// A message too large, too deep or with too many values to build: its key and id read from the
// raw text in one pass, nothing parsed but the id (and that only when it is short enough to be
// one of ours), so that the call can still be answered with `fault`.
Expected<BridgeMessage> envelopeOnly(std::string_view body, std::string fault) {
  constexpr std::size_t kMaxIdBytes = 64;
  const std::optional<std::string_view> key = rawMember(body, "key");
  if (!key || key->size() < 2 || key->front() != '"' || key->back() != '"' ||
      key->find('\\') != std::string_view::npos) {
    return Error{"a bridge message needs a \"key\""};
  }
  BridgeMessage parsed;
  parsed.key = key->substr(1, key->size() - 2);
  if (const std::optional<std::string_view> id = rawMember(body, "id");
      id && id->size() <= kMaxIdBytes) {
    nlohmann::json value = nlohmann::json::parse(*id, nullptr, /*allow_exceptions=*/false);
    if (!value.is_discarded()) parsed.id = std::move(value);
  }
  parsed.fault = std::move(fault);
  return parsed;
}

}  // namespace

Expected<BridgeMessage> parseBridgeMessage(std::string_view body) {
  if (body.size() > kMaxMessageBytes) {
    return envelopeOnly(body, "the message is " + std::to_string(body.size()) +
                                  " bytes; a call carries at most " +
                                  std::to_string(kMaxMessageBytes));
  }
  const JsonTextScan scan = scanJsonText(body);
  if (scan.depth > kMaxMessageDepth) {
    return envelopeOnly(body, "the message nests deeper than " + std::to_string(kMaxPayloadDepth) +
                                  " levels of arrays and objects");
  }
  if (scan.separators >= maxMessageValues(body.size())) {
    return envelopeOnly(body, "the message holds more than " +
                                  std::to_string(maxMessageValues(body.size())) + " values");
  }
  std::string repaired;
  if (scan.loneSurrogates) {
    repaired = replaceLoneSurrogates(body);
    body = repaired;
  }
  nlohmann::json message = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return Error{"a bridge message is a JSON object"};
  const auto key = message.find("key");
  if (key == message.end() || !key->is_string()) return Error{"a bridge message needs a \"key\""};

  BridgeMessage parsed;
  parsed.key = std::move(key->get_ref<std::string&>());
  if (const auto id = message.find("id"); id != message.end()) parsed.id = std::move(*id);
  if (Expected<void> call = readCall(message, parsed); !call) {
    parsed.fault = std::move(call.error().message);
  }
  return parsed;
}

}  // namespace trellis
