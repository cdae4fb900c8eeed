// serve-probe --local-origin            the local origin the table is served on
// serve-probe URL WINDOW-ORIGIN         the response to a request, as one JSON line
// serve-probe --policy-hashes KEY       the policy hashes of a key, as a JSON list
#include <openssl/sha.h>

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "trellis/local_origin.hpp"
#include "vireon/embedded_assets.hpp"

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kUsage =
    "usage: serve-probe --local-origin\n"
    "       serve-probe URL WINDOW-ORIGIN\n"
    "       serve-probe --policy-hashes KEY\n";

std::string sha256Hex(const std::vector<std::uint8_t>& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(bytes.data(), bytes.size(), digest);
  std::string hex;
  char pair[3];
  for (unsigned char byte : digest) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  return hex;
}

Json response(const std::string& url, const std::string& windowOrigin) {
  const trellis::LocalResponse answer = trellis::serveLocalRequest(
      vireon::embeddedAssets(), trellis::httpLocalOrigin(false), url, windowOrigin);
  Json json{{"status", answer.status}, {"headers", Json::array()}};
  for (const auto& [name, value] : answer.headers) json["headers"].push_back({name, value});
  json["bodyLength"] = answer.body.size();
  json["bodySha256"] = sha256Hex(answer.body);
  Json body = std::string(answer.body.begin(), answer.body.end());
  try {
    body.dump();  // throws when the body is not valid UTF-8; such a body is left out
    json["body"] = std::move(body);
  } catch (const nlohmann::json::type_error&) {
  }
  return json;
}

Json policyHashes(const std::string& key) {
  Json list = Json::array();
  for (const trellis::PolicyHash& hash : trellis::policyHashes(vireon::embeddedAssets(), key)) {
    list.push_back({{"kind", hash.kind == trellis::HashKind::Script ? "script" : "style"},
                    {"source", std::string(hash.source)}});
  }
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--local-origin") {
    std::cout << trellis::httpLocalOrigin(false) << '\n';
  } else if (args.size() == 2 && args[0] == "--policy-hashes") {
    std::cout << policyHashes(args[1]).dump() << '\n';
  } else if (args.size() == 2 && !args[0].starts_with("--")) {
    std::cout << response(args[0], args[1]).dump() << '\n';
  } else {
    std::cerr << kUsage;
    return 2;
  }
  return 0;
}
