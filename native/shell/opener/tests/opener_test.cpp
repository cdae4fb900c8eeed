/*
 * Drives the opener commands with JSON arguments, mostly against a `RecordingOpener`, and compares
 * the reply and the recorded calls, so a refused call is also shown to have opened nothing.
 * Policies are built from `AccessPolicy::Parts`, either the URL-only scope of `urlPolicy` or one
 * made for the test. The URL and path tests cover scope matching, the argument tests the error
 * texts, and the reveal tests the grouping by folder and the failure of a whole call on one bad
 * path.
 */
#include <gtest/gtest.h>

#include "trellis/opener.hpp"

namespace {

using nlohmann::json;
using trellis::AccessPolicy;
using trellis::CommandGrant;
using trellis::RecordingOpener;
using Opened = RecordingOpener::Opened;

// The opener's scope as the product grants it: four URL entries, module-wide, no command scope.
AccessPolicy urlPolicy() {
  AccessPolicy::Parts parts;
  // Module entries apply without any grant, so tests using this policy can pass an empty grant
  // list. None has a program rule, which limits them to calls that name no program.
  parts.moduleScopes["opener"].allow = {
      {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}};
  return AccessPolicy(std::move(parts));
}

json urlArgs(const std::string& url, std::optional<std::string> with) {
  json args = {{"url", url}};
  if (with) args["with"] = *with;
  return args;
}

TEST(OpenUrl, FourUrlEntriesOpenOnlyLowerCaseWebMailAndPhoneWithoutProgram) {
  struct Case {
    std::string url;
    std::optional<std::string> with;
    std::optional<std::string> refusal;  // nothing: opened
  };
  const Case cases[] = {
      {"mailto:someone@example.org", {}, {}},
      {"tel:+15550100", {}, {}},
      {"http://example.org/page", {}, {}},
      {"https://example.org/page?q=1#top", {}, {}},
      {"http://", {}, {}},
      {"https://", {}, {}},
      {"https://example.org", "firefox",
       "Not allowed to open url https://example.org with firefox"},
      {"mailto:a@b.c", "", "Not allowed to open url mailto:a@b.c with "},
      {"file:///etc/passwd", {}, "Not allowed to open url file:///etc/passwd"},
      {"ftp://example.org/file", {}, "Not allowed to open url ftp://example.org/file"},
      {"HTTPS://example.org", {}, "Not allowed to open url HTTPS://example.org"},
      {"Mailto:a@b.c", {}, "Not allowed to open url Mailto:a@b.c"},
      {"http:/example.org", {}, "Not allowed to open url http:/example.org"},
      {" https://example.org", {}, "Not allowed to open url  https://example.org"},
      {"javascript:alert(1)", {}, "Not allowed to open url javascript:alert(1)"},
      {"", {}, "Not allowed to open url "},
  };
  const AccessPolicy policy = urlPolicy();
  for (const Case& c : cases) {
    // A fresh recorder per case, so that an empty list proves this call opened nothing.
    RecordingOpener opener;
    auto reply = trellis::openUrlCommand(urlArgs(c.url, c.with), {}, policy, opener);
    if (c.refusal) {
      ASSERT_FALSE(reply) << c.url;
      EXPECT_EQ(reply.error().message, *c.refusal);
      EXPECT_TRUE(opener.opened().empty()) << c.url;
    } else {
      ASSERT_TRUE(reply) << c.url << ": " << reply.error().message;
      EXPECT_EQ(*reply, json(nullptr));
      EXPECT_EQ(opener.opened(), (std::vector<Opened>{{Opened::Kind::Url, c.url, c.with, {}}}));
    }
  }
}

// Without the null check in `optionalString`, a null `with` would be rejected as a wrong type,
// since it is not a string.
TEST(OpenUrl, NullWithMeansNoProgram) {
  RecordingOpener opener;
  auto reply = trellis::openUrlCommand(json{{"url", "https://x"}, {"with", nullptr}}, {},
                                       urlPolicy(), opener);
  ASSERT_TRUE(reply);
  EXPECT_EQ(opener.opened().at(0).with, std::nullopt);
}

// Program rules, deny entries and command scopes on a fixture policy.
TEST(OpenUrl, ProgramRulesDenyEntriesAndCommandScopes) {
  AccessPolicy::Parts parts;
  parts.moduleScopes["opener"].allow = {
      {{"url", "https://any/*"}, {"program", true}},
      {{"url", "https://never/*"}, {"program", false}},
      {{"url", "https://viewer/*"}, {"program", "viewer"}},
      {{"url", "https://odd/*"}, {"program", 3}},
      {{"path", "https://*"}, {"program", true}},  // path form: never matches a URL
      {{"url", "https://docs/*"}},
  };
  parts.moduleScopes["opener"].deny = {{{"url", "https://docs/secret*"}}};
  // Command scopes count only for calls whose grants carry their id, here 7 and 8 in `scoped` and
  // `denying`.
  parts.commandScopes[7].allow = {{{"url", "ftp://mirror/*"}}};
  parts.commandScopes[8].deny = {{{"url", "https://any/blocked"}, {"program", true}}};
  const AccessPolicy policy(std::move(parts));
  const CommandGrant scoped{{"main"}, {}, {}, 7};
  const CommandGrant denying{{"main"}, {}, {}, 8};
  const CommandGrant* grants[] = {&scoped, &denying};

  struct Case {
    std::string url;
    std::optional<std::string> with;
    bool opened;
  };
  const Case cases[] = {
      {"https://any/x", {}, true},
      {"https://any/x", "viewer", true},
      {"https://any/blocked", {}, false},  // deny from a command scope, any program
      {"https://any/blocked", "viewer", false},
      {"https://never/x", {}, false},
      {"https://never/x", "viewer", false},
      {"https://viewer/x", "viewer", true},
      {"https://viewer/x", "viewer2", false},
      {"https://viewer/x", "Viewer", false},
      {"https://viewer/x", {}, false},
      {"https://odd/x", {}, false},
      {"https://path-only/x", "p", false},
      {"https://docs/page", {}, true},
      {"https://docs/page", "viewer", false},
      {"https://docs/secret/1", {}, false},
      {"ftp://mirror/file", {}, true},  // from the grant's command scope
  };
  for (const Case& c : cases) {
    RecordingOpener opener;
    auto reply = trellis::openUrlCommand(urlArgs(c.url, c.with), grants, policy, opener);
    EXPECT_EQ(bool(reply), c.opened) << c.url << " with " << c.with.value_or("(none)");
    EXPECT_EQ(opener.opened().size(), c.opened ? 1u : 0u) << c.url;
  }
  // Without the grants their command scopes do not count.
  RecordingOpener opener;
  EXPECT_FALSE(trellis::openUrlCommand(urlArgs("ftp://mirror/file", {}), {}, policy, opener));
}

// The "*" entry is in URL form, so it must not let "/etc/passwd" through as a path;
// "/home/ana/docs/a.pdf" opens by the path entry, with the first `*` standing for "ana".
TEST(OpenPath, ChecksPathEntriesOnly) {
  AccessPolicy::Parts parts;
  parts.moduleScopes["opener"].allow = {{{"url", "*"}}, {{"path", "/home/*/docs/*"}}};
  const AccessPolicy policy(std::move(parts));
  RecordingOpener opener;
  auto opened =
      trellis::openPathCommand(json{{"path", "/home/ana/docs/a.pdf"}}, {}, policy, opener);
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_EQ(opener.opened().at(0), (Opened{Opened::Kind::Path, "/home/ana/docs/a.pdf", {}, {}}));

  auto refused =
      trellis::openPathCommand(json{{"path", "/etc/passwd"}, {"with", "vi"}}, {}, policy, opener);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Not allowed to open path /etc/passwd with vi");
  // The product's scope has URL entries only, so no path opens.
  auto product = trellis::openPathCommand(json{{"path", "/tmp/a"}}, {}, urlPolicy(), opener);
  ASSERT_FALSE(product);
  EXPECT_EQ(product.error().message, "Not allowed to open path /tmp/a");
  // The recorder is shared by all three calls, so a count of one shows the two refusals added
  // nothing.
  EXPECT_EQ(opener.opened().size(), 1u);
}

// The argument checks run before the scope check, so the bytes and array payloads get shape
// errors, not a refusal. An array has no keys and therefore reads as a missing `url`. The `with`
// case uses an allowed URL, leaving the type of `with` as the sole cause of failure.
TEST(OpenerArguments, BadShapesGetClearErrors) {
  struct Case {
    trellis::Payload payload;
    std::string error;
  };
  const std::string url = "invalid args `url` for command `open_url`: ";
  const std::string with = "invalid args `with` for command `open_url`: ";
  const Case cases[] = {
      {trellis::Bytes{1, 2},
       url + "command open_url expected a value for key url but the IPC call used a bytes payload"},
      {json::array({"https://x"}), url + "command open_url missing required key url"},
      {json::object(), url + "command open_url missing required key url"},
      {json{{"url", 5}}, url + "expected a string, found number"},
      {json{{"url", nullptr}}, url + "expected a string, found null"},
      {json{{"url", "https://x"}, {"with", false}},
       with + "expected a string or null, found boolean"},
  };
  for (const Case& c : cases) {
    RecordingOpener opener;
    auto reply = trellis::openUrlCommand(c.payload, {}, urlPolicy(), opener);
    ASSERT_FALSE(reply) << c.error;
    EXPECT_EQ(reply.error().message, c.error);
    EXPECT_TRUE(opener.opened().empty());
  }
}

// For "/a/x", "/b/y", "/a/z", "/a/sub/" the trailing slash is dropped, "/a/sub" joins the group of
// "/a", and "/a" comes before "/b" because it was seen first. "/etc" shows that the root can be
// the folder, though not the item. An empty list succeeds with no call.
TEST(RevealItemInDir, GroupsByParentFolderInFirstSeenOrder) {
  struct Case {
    json paths;
    std::vector<Opened> revealed;
  };
  const Case cases[] = {
      {json::array({"/home/ana/report.pdf"}),
       {{Opened::Kind::Reveal, "/home/ana", {}, {"/home/ana/report.pdf"}}}},
      {json::array({"/a/x", "/b/y", "/a/z", "/a/sub/"}),
       {{Opened::Kind::Reveal, "/a", {}, {"/a/x", "/a/z", "/a/sub"}},
        {Opened::Kind::Reveal, "/b", {}, {"/b/y"}}}},
      {json::array({"/etc"}), {{Opened::Kind::Reveal, "/", {}, {"/etc"}}}},
      {json::array({"docs/a.txt"}), {{Opened::Kind::Reveal, "docs", {}, {"docs/a.txt"}}}},
      {json::array(), {}},
  };
  for (const Case& c : cases) {
    RecordingOpener opener;
    auto reply = trellis::revealItemInDirCommand(json{{"paths", c.paths}}, opener);
    ASSERT_TRUE(reply) << c.paths << ": " << reply.error().message;
    EXPECT_EQ(*reply, json(nullptr));
    EXPECT_EQ(opener.opened(), c.revealed) << c.paths;
  }
}

// "C:" has no parent either way: on POSIX it is a bare file name, on Windows a root name with no
// relative path. In "/a/x", "/" and in "/a", 1 the first element is good, yet the recorder stays
// empty because the paths are validated before any reveal.
TEST(RevealItemInDir, PathsWithoutParentRefuseTheWholeCall) {
  const std::pair<json, std::string> cases[] = {
      {json::array({"/"}), "Path doesn't have a parent: /"},
      {json::array({""}), "Path doesn't have a parent: "},
      {json::array({"C:"}), "Path doesn't have a parent: C:"},
      {json::array({"report.pdf"}), "Path doesn't have a parent: report.pdf"},
      {json::array({"/a/x", "/"}), "Path doesn't have a parent: /"},  // nothing revealed at all
      {json{{"not", "a list"}},
       "invalid args `paths` for command `reveal_item_in_dir`: expected a list of strings, found "
       "object"},
      {json::array({"/a", 1}),
       "invalid args `paths` for command `reveal_item_in_dir`: expected a list of strings, found "
       "an element of type number"},
  };
  for (const auto& [paths, error] : cases) {
    RecordingOpener opener;
    auto reply = trellis::revealItemInDirCommand(json{{"paths", paths}}, opener);
    ASSERT_FALSE(reply) << paths;
    EXPECT_EQ(reply.error().message, error);
    EXPECT_TRUE(opener.opened().empty());
  }
  RecordingOpener opener;
  auto missing = trellis::revealItemInDirCommand(json::object(), opener);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message,
            "invalid args `paths` for command `reveal_item_in_dir`: command reveal_item_in_dir "
            "missing required key paths");
}

// The opener's own error text must come back unchanged. "/gone" in it shows that the call got the
// parent folder of "/gone/x".
TEST(RevealItemInDir, SystemFailureReachesThePage) {
  struct FailingOpener : trellis::SystemOpener {
    trellis::Expected<void> openUrl(std::string_view, std::optional<std::string_view>) override {
      return {};
    }
    trellis::Expected<void> openPath(std::string_view, std::optional<std::string_view>) override {
      return {};
    }
    trellis::Expected<void> revealItems(const std::filesystem::path& folder,
                                        std::span<const std::filesystem::path>) override {
      return trellis::Error{"Failed to convert path '" + folder.string() + "' to ITEMIDLIST"};
    }
  };
  FailingOpener opener;
  auto reply = trellis::revealItemInDirCommand(json{{"paths", {"/gone/x"}}}, opener);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().message, "Failed to convert path '/gone' to ITEMIDLIST");
}

// A URL or path record without a program still has `with`, as null; a reveal record has no such
// key.
TEST(RecordingOpener, JsonForm) {
  EXPECT_EQ(trellis::toJson({Opened::Kind::Url, "https://x", {}, {}}),
            (json{{"url", "https://x"}, {"with", nullptr}}));
  EXPECT_EQ(trellis::toJson({Opened::Kind::Path, "/p", "vi", {}}),
            (json{{"path", "/p"}, {"with", "vi"}}));
  EXPECT_EQ(trellis::toJson({Opened::Kind::Reveal, "/a", {}, {"/a/b"}}),
            (json{{"folder", "/a"}, {"items", {"/a/b"}}}));
}

}  // namespace
