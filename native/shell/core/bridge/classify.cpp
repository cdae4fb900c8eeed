/*
 * Labels a page local or remote by whether its origin is among the app's local ones, remembering
 * the last answer.
 */
#include "trellis/bridge.hpp"
#include "trellis/url_origin.hpp"

namespace trellis {

CallOrigin classifyPage(std::string_view pageUrl, std::span<const UrlOrigin> localOrigins) {
  const CallOrigin::Kind kind =
      hasOriginIn(pageUrl, localOrigins) ? CallOrigin::Kind::Local : CallOrigin::Kind::Remote;
  return {kind, pageUrl};
}

CallOrigin PageClassifier::classify(std::string_view pageUrl) {
  // The cached kind holds only while localOrigins_ stays unchanged.
  if (!lastKind_ || pageUrl != lastUrl_) {
    lastKind_ = classifyPage(pageUrl, localOrigins_).kind;
    lastUrl_ = pageUrl;
  }
  return {*lastKind_, pageUrl};
}

}  // namespace trellis
