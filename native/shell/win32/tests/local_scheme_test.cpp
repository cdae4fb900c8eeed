// A local-origin answer as the runtime receives it.
#include "local_scheme.hpp"

#include <gtest/gtest.h>

namespace trellis::win32 {
namespace {

TEST(LocalResponse, HeadersAreOneLineEachInOrder) {
  const LocalResponse response{
      200,
      {{"Access-Control-Allow-Origin", "https://sample.test"}, {"Content-Type", "text/html"}},
      {}};
  // Header lines are joined by CRLF with none after the last, so the whole block is compared and a
  // trailing break would fail.
  EXPECT_EQ(headerLines(response),
            L"Access-Control-Allow-Origin: https://sample.test\r\nContent-Type: text/html");
}

TEST(LocalResponse, LineBreaksInsideAHeaderCannotStartAnother) {
  const LocalResponse response{
      500, {{"Content-Type", "text/plain\r\nSet-Cookie: a=b"}, {"X-\nName", "v"}}, {}};
  // The breaks are removed, not replaced: the injected "Set-Cookie: a=b" stays inside the first
  // header's value, and the name "X-\nName" closes up to "X-Name". The one CRLF left is the
  // separator.
  EXPECT_EQ(headerLines(response), L"Content-Type: text/plainSet-Cookie: a=b\r\nX-Name: v");
}

TEST(LocalResponse, ReasonPhrases) {
  EXPECT_EQ(reasonPhrase(200), L"OK");
  EXPECT_EQ(reasonPhrase(500), L"Internal Server Error");
  // A code without a known phrase gives an empty string, not an error.
  EXPECT_EQ(reasonPhrase(299), L"");
}

TEST(LocalResponse, BodyStreamHoldsItsOwnCopyOfTheBytes) {
  // The zero byte and 0xFF show that the body is binary: a copy that stopped at a terminator would
  // give 3 bytes, not 5.
  LocalResponse response{200, {}, {'<', 'p', '>', 0, 0xFF}};
  auto stream = bodyStream(response);
  ASSERT_TRUE(stream);
  response.body.assign(5, 'x');  // the stream must not see this
  char bytes[16] = {};
  ULONG read = 0;
  ASSERT_EQ((*stream)->Read(bytes, sizeof(bytes), &read), S_OK);
  EXPECT_EQ(std::string(bytes, read), std::string("<p>\0\xFF", 5));

  auto empty = bodyStream(LocalResponse{500, {}, {}});
  ASSERT_TRUE(empty);
  // Starts at 1 so that the 0 expected below has to be written by Read.
  read = 1;
  (*empty)->Read(bytes, sizeof(bytes), &read);
  EXPECT_EQ(read, 0u);
}

}  // namespace
}  // namespace trellis::win32
