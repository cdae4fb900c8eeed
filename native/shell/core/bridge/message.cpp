#include "base64.hpp"
#include "trellis/bridge.hpp"
#include "trellis/json_text.hpp"
#include "trellis/message_limits.hpp"

namespace trellis {
namespace {

// The envelope object is one level; its payload may take this many more.
constexpr std::size_t kMaxMessageDepth = kMaxPayloadDepth + 1;

// Parses a message too deep or too large to hold: keeps only the envelope's "key" and "id", so
// that the call can still be answered. The parser itself keeps its own stack; nothing else is
// built, whatever the envelope holds besides.
nlohmann::json parseEnvelopeOnly(std::string_view body) {
  const nlohmann::json::parser_callback_t keepKeyAndId =
      [](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        if (event == nlohmann::json::parse_event_t::key) {
          return depth == 1 && (parsed == "key" || parsed == "id");
        }
        const bool opensContainer = event == nlohmann::json::parse_event_t::object_start ||
                                    event == nlohmann::json::parse_event_t::array_start;
        return depth == 0 || !opensContainer;
      };
  return nlohmann::json::parse(body, keepKeyAndId, /*allow_exceptions=*/false);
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

// A message too large to take: its key and id read from the raw text, nothing parsed but the id
// (and that only when it is short enough to be one of ours).
Expected<BridgeMessage> tooLarge(std::string_view body) {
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
  parsed.fault = "the message is " + std::to_string(body.size()) +
                 " bytes; a call carries at most " + std::to_string(kMaxMessageBytes);
  return parsed;
}

}  // namespace

Expected<BridgeMessage> parseBridgeMessage(std::string_view body) {
  if (body.size() > kMaxMessageBytes) return tooLarge(body);
  const JsonTextScan scan = scanJsonText(body);
  std::string repaired;
  if (scan.loneSurrogates) {
    repaired = replaceLoneSurrogates(body);
    body = repaired;
  }
  const bool tooDeep = scan.depth > kMaxMessageDepth;
  const bool tooMany = scan.separators >= maxMessageValues(body.size());
  nlohmann::json message = tooDeep || tooMany ? parseEnvelopeOnly(body)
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
  } else if (tooMany) {
    parsed.fault =
        "the message holds more than " + std::to_string(maxMessageValues(body.size())) + " values";
  } else if (Expected<void> call = readCall(message, parsed); !call) {
    parsed.fault = std::move(call.error().message);
  }
  return parsed;
}

}  // namespace trellis
