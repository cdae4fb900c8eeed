/*
 * Checks that a Responder sends exactly one envelope per call, with ok for a result and err for a
 * failure. Sent collects the envelopes through the reply function it hands out. The tests count
 * them after the Responder is destroyed, because its destructor answers a call left open.
 */
#include <gtest/gtest.h>

#include <vector>

#include "trellis/shell.hpp"

namespace trellis {
namespace {

struct Sent {
  std::vector<nlohmann::json> envelopes;
  // The returned function holds a pointer to this Sent, which must therefore outlive the
  // Responder.
  ReplyFn fn() {
    return [this](const nlohmann::json& envelope) { envelopes.push_back(envelope); };
  }
};

TEST(Responder, ResolveSendsOk) {
  Sent sent;
  {
    Responder responder(sent.fn());
    responder.resolve(nullptr);
    EXPECT_TRUE(responder.answered());
  }
  ASSERT_EQ(sent.envelopes.size(), 1u);
  EXPECT_EQ(sent.envelopes[0], (nlohmann::json{{"ok", nullptr}}));
}

TEST(Responder, RejectSendsErrString) {
  Sent sent;
  { Responder(sent.fn()).reject("nope"); }
  ASSERT_EQ(sent.envelopes.size(), 1u);
  EXPECT_EQ(sent.envelopes[0], (nlohmann::json{{"err", "nope"}}));
}

TEST(Responder, SettleResolvesAValueAndRejectsAnError) {
  // A null value still resolves and an empty error text still rejects: the kind of result decides,
  // not its content.
  const struct {
    Expected<nlohmann::json> result;
    nlohmann::json envelope;
  } cases[] = {
      {nlohmann::json{{"width", 3}}, {{"ok", {{"width", 3}}}}},
      {nlohmann::json(nullptr), {{"ok", nullptr}}},
      {Error{"no such thing"}, {{"err", "no such thing"}}},
      {Error{""}, {{"err", ""}}},
  };
  for (const auto& c : cases) {
    Sent sent;
    {
      Responder responder(sent.fn());
      responder.settle(c.result);
      EXPECT_TRUE(responder.answered());
    }
    ASSERT_EQ(sent.envelopes.size(), 1u) << c.envelope;
    EXPECT_EQ(sent.envelopes[0], c.envelope);
  }
}

TEST(Responder, UnansweredCallIsAnsweredWithAnErrorOnce) {
  Sent sent;
  { Responder responder(sent.fn()); }
  ASSERT_EQ(sent.envelopes.size(), 1u);
  EXPECT_EQ(sent.envelopes[0], (nlohmann::json{{"err", "command finished without an answer"}}));
}

}  // namespace
}  // namespace trellis
