#include "trellis/bridge.hpp"

#include <exception>

#include "trellis/json_text.hpp"
#include "trellis/message_limits.hpp"

namespace trellis {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// Compares every byte whatever the first difference, so the time taken does not tell a page
// how much of a guessed key was right.
bool sameKey(std::string_view given, std::string_view expected) {
  if (given.size() != expected.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < given.size(); ++i) {
    difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
  }
  return difference == 0;
}

// Whether `body` names `key` as its "key" member, reading as little of it as it can and
// allocating nothing. Our bridge scripts write the key first, so a message that does not start
// with this run's key costs a look at its first bytes. Messages made natively may name it
// anywhere; one pass over the text finds it there, for a message small enough to be taken at all.
bool carriesKey(std::string_view body, std::string_view key) {
  constexpr std::string_view kHead = R"({"key":")";
  if (body.starts_with(kHead) && body.size() > kHead.size() + key.size() &&
      body[kHead.size() + key.size()] == '"') {
    return sameKey(body.substr(kHead.size(), key.size()), key);
  }
  if (body.size() > kMaxMessageBytes) return false;
  const std::optional<std::string_view> named = rawMember(body, "key");
  return named && named->size() == key.size() + 2 && named->front() == '"' &&
         named->back() == '"' && sameKey(named->substr(1, key.size()), key);
}

std::string notAllowed(std::string_view cmd) {
  return "Command " + std::string(cmd) + " not allowed by ACL";
}

std::string notFound(std::string_view cmd) { return "Command " + std::string(cmd) + " not found"; }

void fetchChannelData(CommandCall& call) {
  const nlohmann::json* payload = call.payload.json();
  const nlohmann::json* id = nullptr;
  if (payload && payload->is_object()) {
    if (const auto found = payload->find("id"); found != payload->end()) id = &*found;
  }
  if (!id || !id->is_number_unsigned() || id->get<std::uint64_t>() > UINT32_MAX) {
    call.responder.reject("fetch_channel_data expects {\"id\": <channel id>}");
    return;
  }
  const auto channel = static_cast<std::uint32_t>(id->get<std::uint64_t>());
  std::optional<nlohmann::json> data = call.services.channels().take(call.webview, channel);
  if (!data) {
    call.responder.reject("no data for channel " + std::to_string(channel));
    return;
  }
  call.responder.resolve(std::move(*data));
}

std::vector<UrlOrigin> parsedOrigins(const std::vector<std::string>& origins) {
  std::vector<UrlOrigin> parsed;
  for (const std::string& origin : origins) {
    if (std::optional<UrlOrigin> one = originOf(origin)) parsed.push_back(std::move(*one));
  }
  return parsed;
}

}  // namespace

Bridge::Bridge(std::string invocationKey, std::vector<std::string> localOrigins,
               AppServices& services, PluginMap plugins, CommandHandler handler)
    : invocationKey_(std::move(invocationKey)),
      pages_(parsedOrigins(localOrigins)),
      services_(services),
      plugins_(std::move(plugins)),
      handler_(std::move(handler)) {}

void Bridge::onMessage(const PageMessage& message, ReplyFn reply) {
  // Its Retry is a plain reload; not even a refusal goes back to it.
  if (message.failurePage) return;
  // Any frame can post to the channel: what it posts without the key is never parsed.
  if (!carriesKey(message.body, invocationKey_)) return;
  Expected<BridgeMessage> parsed = parseBridgeMessage(message.body);
  if (!parsed || !sameKey(parsed->key, invocationKey_)) return;
  if (parsed->id) {
    // Engines without a reply channel match replies to calls by the id the page chose.
    reply = [id = std::move(*parsed->id), send = std::move(reply)](const nlohmann::json& envelope) {
      nlohmann::json withId = envelope;
      withId["id"] = id;
      send(withId);
    };
  }
  if (parsed->fault) {
    reply({{"err", std::move(*parsed->fault)}});
    return;
  }
  // The document a call came from against the one the engine now shows: the same document, or
  // a later one of the same origin (which history.pushState could have reached without a load).
  if (parsed->document && !sameOrigin(*parsed->document, message.pageUrl)) {
    reply({{"err", "Command " + parsed->cmd + " was sent by a page that is no longer shown"}});
    return;
  }
  checkAndDispatch(message.window, message.webview, message.pageUrl, parsed->cmd, parsed->payload,
                   std::move(reply));
}

void Bridge::checkAndDispatch(std::string_view window, std::string_view webview,
                              std::string_view pageUrl, std::string_view cmd,
                              const Payload& payload, ReplyFn reply) {
  const CallOrigin origin = pages_.classify(pageUrl);
  // The policy is compiled in and never changes, and calls arrive on the backend's main thread
  // only, so reading it needs no lock.
  const AccessPolicy& policy = services_.context().accessPolicy;
  const GrantList grants = policy.grantsFor(cmd, window, webview, origin);
  const bool appCommandsListed = policy.appCommandsListed();

  const bool ownCommand = !cmd.starts_with(kPluginPrefix);
  const bool passes =
      (ownCommand && origin.kind == CallOrigin::Kind::Local && !appCommandsListed) ||
      cmd == kFetchChannelDataCommand || !grants.empty();
  if (!passes) {
    reply({{"err", notAllowed(cmd)}});
    return;
  }

  Responder responder(std::move(reply));
  CommandCall commandCall{cmd, payload, grants.view(), window, webview, responder, services_};
  try {
    dispatch(cmd, commandCall);
  } catch (const std::exception& failure) {
    // A command's failure goes back to its page; it never takes the loop down.
    if (!responder.answered()) {
      responder.reject("Command " + std::string(cmd) + " failed: " + failure.what());
    }
  }
}

void Bridge::dispatch(std::string_view cmd, CommandCall& call) {
  if (cmd == kFetchChannelDataCommand) {
    fetchChannelData(call);
    return;
  }
  bool handled = false;
  if (cmd.starts_with(kPluginPrefix)) {
    const std::string_view rest = cmd.substr(kPluginPrefix.size());
    const std::size_t bar = rest.find('|');
    if (bar != std::string_view::npos) {
      const auto plugin = plugins_.find(rest.substr(0, bar));
      if (plugin != plugins_.end()) handled = plugin->second->handle(rest.substr(bar + 1), call);
    }
  } else if (handler_) {
    handled = handler_(call);
  }
  if (!handled && !call.responder.answered()) call.responder.reject(notFound(cmd));
}

}  // namespace trellis
