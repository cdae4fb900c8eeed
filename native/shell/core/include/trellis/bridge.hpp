// The command bridge every backend feeds with what its engine reports about a posted message.
// It owns the per-run invocation key, classifies the calling page, asks the access policy,
// and dispatches a passing call to a plugin or to the program's command handler.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "trellis/backend.hpp"
#include "trellis/expected.hpp"
#include "trellis/payload.hpp"
#include "trellis/policy.hpp"
#include "trellis/shell.hpp"
#include "trellis/url_origin.hpp"

namespace trellis {

// The bridge's own command: hands a page the data a command left in the ChannelTable for it.
// Payload {"id": <channel id>}; always allowed, whatever the page, because the data it returns
// is bound to the web view it was made for.
inline constexpr std::string_view kFetchChannelDataCommand =
    "plugin:__TRELLIS__|fetch_channel_data";

// How deep a payload may nest arrays and objects. Commands copy and walk payloads by recursion,
// so a page must not choose how deep the stack goes.
inline constexpr std::size_t kMaxPayloadDepth = 128;

// A posted message, parsed. A message without a readable envelope (not a JSON object, or no
// "key" string) is an error, dropped like one with a wrong key: nothing about it can be trusted
// enough to answer. Any other fault is kept in `fault`, and the call is answered with it once its
// key has been checked, so that no page promise waits forever.
struct BridgeMessage {
  std::string key;
  std::string cmd;
  Payload payload;
  std::optional<nlohmann::json> id;  // echoed in the reply envelope when present
  // The URL of the document that sent the call, as its bridge script read it when the document
  // started. Messages made natively have none.
  std::optional<std::string> document;
  std::optional<std::string> fault;
};
Expected<BridgeMessage> parseBridgeMessage(std::string_view body);

// Local when the page's origin (scheme, host, port; scheme and host case-insensitive, default
// ports implied) equals one of `localOrigins`; every other page, including ones without an
// origin (data:, about:blank), is Remote carrying its URL.
CallOrigin classifyPage(std::string_view pageUrl, std::span<const UrlOrigin> localOrigins);

// classifyPage for one bridge. Calls come in runs from one document, so the last page's answer
// is kept, and a call from the same URL costs one comparison.
class PageClassifier {
 public:
  explicit PageClassifier(std::vector<UrlOrigin> localOrigins)
      : localOrigins_(std::move(localOrigins)) {}

  CallOrigin classify(std::string_view pageUrl);

 private:
  std::vector<UrlOrigin> localOrigins_;
  std::string lastUrl_;
  std::optional<CallOrigin::Kind> lastKind_;
};

// 16 bytes from the OS random source, as 32 lowercase hex digits.
Expected<std::string> newInvocationKey();

using PluginMap = std::map<std::string, std::unique_ptr<Plugin>, std::less<>>;

class Bridge {
 public:
  Bridge(std::string invocationKey, std::vector<std::string> localOrigins, AppServices& services,
         PluginMap plugins, CommandHandler handler);

  const std::string& invocationKey() const { return invocationKey_; }

  // Parses, checks and dispatches one page message (MessageHandler of the backend). Every
  // message with this run's key is answered, malformed ones with an error; so is a call whose
  // document has been replaced by one of another origin since it was sent, without running:
  // the engine's URL would then name the new document, and the call must not borrow its rights.
  // A message from the failure page is dropped unanswered.
  void onMessage(const PageMessage& message, ReplyFn reply);

 private:
  void checkAndDispatch(std::string_view window, std::string_view webview, std::string_view pageUrl,
                        std::string_view cmd, const Payload& payload, ReplyFn reply);
  void dispatch(std::string_view cmd, CommandCall& call);

  std::string invocationKey_;
  PageClassifier pages_;
  AppServices& services_;
  PluginMap plugins_;
  CommandHandler handler_;
};

}  // namespace trellis
