// The failure page's rules as sequences of engine events and the actions they ask for, on a
// made-up clock, with no engine.
#include "trellis/live/live_controller.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace trellis {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// The origin of this address is what counts as the service: kReports shares it, so its failures
// are retried, while kElsewhere differs in host and port and is only offered a way back.
constexpr std::string_view kStartUrl = "https://service.example/dashboard";
constexpr std::string_view kReports = "https://service.example/dashboard/reports";
constexpr std::string_view kElsewhere = "https://evil.test:4444/login";
// Has the one origin that World::setup() lists as local.
constexpr std::string_view kLocalPage = "trellis://localhost/index.html";

// An attribute of the page's root element, "-" when it has none.
std::string rootAttribute(const std::string& html, const std::string& name) {
  std::smatch match;
  // The search stays inside the opening html tag because the page escapes ">" in attribute values.
  // The space before the name keeps it from matching the end of a longer one.
  if (!std::regex_search(html, match, std::regex("<html[^>]* " + name + "=\"([^\"]*)\""))) {
    // Differs from an attribute that is present but empty: the ftp scenario expects "retry=" with
    // nothing after it, and own pages expect "back=-".
    return "-";
  }
  // The value is still HTML-escaped. The scenarios' addresses have no characters that escaping
  // changes, so they can be compared directly.
  return match[1].str();
}

// Every action asked for, as one line each.
class RecordedActions : public LiveActions {
 public:
  // Order matters: a step that shows a page and starts a timer must ask for them in that order.
  std::vector<std::string> lines;

  void load(const std::string& url) override { lines.push_back("load " + url); }
  // Keeps only what the controller decides, namely the kind, the address and the two button
  // targets; wording and layout are left to the failure page's own tests.
  void showPage(const std::string& html, const std::string& address) override {
    lines.push_back("show " + rootAttribute(html, "data-failure") + " at " + address +
                    " retry=" + rootAttribute(html, "data-retry") +
                    " back=" + rootAttribute(html, "data-back"));
  }
  void replacePage(const std::string& url) override { lines.push_back("replace " + url); }
  void reload() override { lines.push_back("reload"); }
  void startTimer(std::chrono::milliseconds delay) override {
    lines.push_back("timer " + std::to_string(delay.count()));
  }
  // The controller asks for this only while it believes a timer is running, so an unexpected "stop
  // timer" line also reveals a wrong idea of that state.
  void stopTimer() override { lines.push_back("stop timer"); }
};

// The order of the members matters: the controller holds a reference to actions and reads now
// through a callback, so both are declared before it and outlive it.
struct World {
  RecordedActions actions;
  // Moved only by later(). As it stands still during an event, a 2 s wait is recorded as exactly
  // "timer 2000".
  LiveClock::time_point now{1000s};
  LiveController live;

  World() : live(setup(), actions) {}

  // Runs while live is still being built, so it may touch only the members declared before it.
  // Delays and crash window keep their defaults, on which the 2 s, 4 s and one-minute expectations
  // rest.
  LiveController::Setup setup() {
    LiveController::Setup out;
    out.startUrl = std::string(kStartUrl);
    out.localOrigins = {{"trellis", "localhost", ""}};
    out.productName = "Product";
    // Captures the address of this World, which therefore must not be copied or moved afterwards.
    out.now = [this] { return now; };
    return out;
  }
};

// One event and what it must ask for, in order.
struct Step {
  // Used only in the trace of a failed expectation.
  std::string event;
  // Takes the World as an argument because the steps are built before any World exists, and each
  // scenario gets a new one.
  std::function<void(World&)> raise;
  std::vector<std::string> asks;
};

// Like the other step makers, expects no action at all unless ">>" gives a list.
Step open() {
  return {"open", [](World& w) { w.live.open(); }, {}};
}
// With maybeOurPage set, the meaning depends on what came before: right after a failure it is our
// page arriving, but with none pending it is the real page, which ends the retries. Two such
// commits in a row are thus different events.
Step commit(std::string_view url, bool maybeOurPage = false) {
  return {"commit " + std::string(url) + (maybeOurPage ? " (maybe ours)" : ""),
          [address = std::string(url), maybeOurPage](World& w) {
            w.live.committed(address, maybeOurPage);
          },
          {}};
}
// An empty address stands for an engine that reports none; the controller then uses the address of
// its last failure.
Step fail(LoadFailureReason reason, std::string_view url) {
  return {"fail " + std::to_string(static_cast<int>(reason)) + " " + std::string(url),
          [reason, address = std::string(url)](World& w) { w.live.failed(reason, address, "why"); },
          {}};
}
// Losing the network asks for nothing by itself but turns later connection failures into Offline.
// Its return makes the retry due at once only if our page is on screen and retries by itself, and
// the next failure then waits 2 s again.
Step network(bool available) {
  return {available ? "network up" : "network down",
          [available](World& w) { w.live.networkChanged(available); },
          {}};
}
// The window is counted from the latest crash: the first one reloads, one 59 s later shows our
// page, and one 61 s after that reloads again.
Step crash(std::string_view url) {
  return {"process ended at " + std::string(url),
          [address = std::string(url)](World& w) { w.live.processEnded(address, "crashed"); },
          {}};
}
// Asks for nothing except stopping a running timer. What was lost shows in the next open(), which
// loads the remembered address, or shows our page there if the view died twice within the window.
Step viewLost() {
  return {"view lost", [](World& w) { w.live.viewLost("browser ended"); }, {}};
}
// Has to be raised by hand, as the recorder runs no timers: later() moves the clock but fires
// nothing.
Step timer() {
  return {"timer fired", [](World& w) { w.live.timerFired(); }, {}};
}
Step later(std::chrono::milliseconds time) {
  return {"+" + std::to_string(time.count()) + " ms", [time](World& w) { w.now += time; }, {}};
}
// A top-level navigation starting; it asks for nothing, and a refused one shows as "refused".
Step navigate(std::string_view url, bool redirect = false) {
  return {std::string(redirect ? "redirect to " : "navigate to ") + std::string(url),
          [redirect, address = std::string(url)](World& w) {
            // A redirect is judged by the address that redirects, not by the document on screen.
            // After a local page starts a load of kStartUrl, a redirect from there to kLocalPage
            // is refused although the local page is still the document.
            if (!w.live.navigationStarting(address, redirect)) w.actions.lines.push_back("refused");
          },
          {}};
}
// Lets a scenario read as an event followed by what it asks for; the list replaces the empty one
// from the step maker.
Step operator>>(Step step, std::vector<std::string> asks) {
  step.asks = std::move(asks);
  return step;
}

// Strings, because the expected lines are joined with "+". They stand before kOwnPage and
// kScenarios, which are built from them at start-up in the order of definition.
const std::string kStartText(kStartUrl);
const std::string kReportsText(kReports);
const std::string kElsewhereText(kElsewhere);
// "back=-" since the failed address has the service's origin, so the page has no way back to
// offer.
const std::string kOwnPage =
    "show unreachable at " + kStartText + " retry=" + kStartText + " back=-";

// The steps share one World, so each one starts from the state the earlier ones left.
struct Scenario {
  std::string_view name;
  std::vector<Step> steps;
};

// In the first scenario the failure shows our page and waits 2000 ms; the commit puts that page on
// screen without touching the timer. Once the timer fires, the next failure doubles the wait to
// 4000 ms. The later commit finds no page of ours pending, so it counts as an answer and the
// following failure waits 2000 ms again. That commit stops no timer, because the timer had already
// fired; the last one does, because a retry was still due.
const Scenario kScenarios[] = {
    {"a service that is down is retried after 2 s, then 4 s, until it answers",
     {
         open() >> std::vector<std::string>{"load " + kStartText},
         fail(LoadFailureReason::ConnectionRefused, kStartUrl) >>
             std::vector{kOwnPage, "timer 2000"s},
         commit(kStartUrl, true),
         later(2s),
         timer() >> std::vector{"replace " + kStartText},
         fail(LoadFailureReason::TimedOut, kStartUrl) >> std::vector{kOwnPage, "timer 4000"s},
         commit(kStartUrl, true),
         later(4s),
         timer() >> std::vector{"replace " + kStartText},
         commit(kStartUrl, true),
         // Answered: the next failure starts from the first delay again.
         fail(LoadFailureReason::ConnectionReset, kStartUrl) >>
             std::vector{kOwnPage, "timer 2000"s},
         commit(kStartUrl, true),
         // Another page came before the retry: none is due any more.
         commit(kReports) >> std::vector{"stop timer"s},
     }},
    {"a failure reported without an address is the address our page stands in for",
     {
         fail(LoadFailureReason::ConnectionRefused, kReports) >>
             std::vector{
                 "show unreachable at " + kReportsText + " retry=" + kReportsText + " back=-",
                 "timer 2000"s},
         commit("about:blank", true),
         fail(LoadFailureReason::ConnectionRefused, "") >>
             std::vector{
                 "show unreachable at " + kReportsText + " retry=" + kReportsText + " back=-",
                 "timer 4000"s},
     }},
    {"without a network the page says offline and tries again as soon as it is back",
     {
         network(false),
         fail(LoadFailureReason::ConnectionRefused, kStartUrl) >>
             std::vector{"show offline at " + kStartText + " retry=" + kStartText + " back=-",
                         "timer 2000"s},
         commit(kStartUrl, true),
         network(false),
         network(true) >> std::vector{"timer 0"s},
         timer() >> std::vector{"replace " + kStartText},
         // The waits start again from the first delay.
         fail(LoadFailureReason::ConnectionRefused, kStartUrl) >>
             std::vector{kOwnPage, "timer 2000"s},
     }},
    {"the network coming back retries nothing while no page of ours is shown",
     {
         commit(kStartUrl),
         network(true),
         fail(LoadFailureReason::ConnectionRefused, kStartUrl) >>
             std::vector{kOwnPage, "timer 2000"s},
         // Asked for but not yet shown.
         network(true),
     }},
    {"a rejected certificate is not tried again by itself, and says so without a network too",
     {
         network(false),
         fail(LoadFailureReason::CertificateRejected, kStartUrl) >>
             std::vector{"show not-secure at " + kStartText + " retry=" + kStartText + " back=-"},
         commit(kStartUrl, true),
         network(true),
         later(60s),
     }},
    {"a page that does not retry by itself stops the retry of the page it replaces",
     {
         fail(LoadFailureReason::ConnectionRefused, kStartUrl) >>
             std::vector{kOwnPage, "timer 2000"s},
         commit(kStartUrl, true),
         // Retry pressed before the timer: the certificate is rejected this time.
         fail(LoadFailureReason::CertificateRejected, kStartUrl) >>
             std::vector{"show not-secure at " + kStartText + " retry=" + kStartText + " back=-",
                         "stop timer"s},
     }},
    {"cancelled loads, downloads and the local origin's answers get no page",
     {
         fail(LoadFailureReason::Cancelled, kStartUrl),
         fail(LoadFailureReason::BecameDownload, kStartUrl),
         fail(LoadFailureReason::ConnectionRefused, kLocalPage),
     }},
    {"another site's failed page is not retried and offers the way back to the service",
     {
         commit(kStartUrl),
         fail(LoadFailureReason::ConnectionRefused, kElsewhere) >>
             std::vector{"show unreachable at " + kElsewhereText + " retry=" + kElsewhereText +
                         " back=" + kStartText},
         commit(kElsewhere, true),
         network(true),
         later(60s),
         // Its own Retry still works, and fails the same way.
         fail(LoadFailureReason::ConnectionRefused, kElsewhere) >>
             std::vector{"show unreachable at " + kElsewhereText + " retry=" + kElsewhereText +
                         " back=" + kStartText},
         // The service's own origin on another scheme or port is another site.
         fail(LoadFailureReason::ConnectionRefused, "http://service.example/dashboard") >>
             std::vector{"show unreachable at http://service.example/dashboard "
                         "retry=http://service.example/dashboard back=" +
                         kStartText},
     }},
    {"a port the engine blocks is a failure, with our page",
     {
         commit(kStartUrl),
         fail(LoadFailureReason::PortBlocked, "http://evil.test:1/") >>
             std::vector{"show unreachable at http://evil.test:1/ retry=http://evil.test:1/ back=" +
                         kStartText},
     }},
    {"an address that is not a web address is shown but never loaded again",
     {
         fail(LoadFailureReason::Other, "ftp://files.example/") >>
             std::vector{"show unreachable at ftp://files.example/ retry= back=" + kStartText},
         commit("ftp://files.example/", true),
         timer(),
     }},
    {"a dead page process reloads once; dying again within the minute shows our page",
     {
         commit(kReports),
         crash(kReports) >> std::vector{"reload"s},
         commit(kReports),
         later(59s),
         crash(kReports) >>
             std::vector{"show crashed at " + kReportsText + " retry=" + kReportsText + " back=-"},
         commit(kReports, true),
         later(61s),
         crash("") >> std::vector{"reload"s},
     }},
    {"a dead view comes back to its page once; dying again soon shows our page there",
     {
         open() >> std::vector{"load " + kStartText},
         commit(kStartUrl),
         commit(kReports),
         viewLost(),
         open() >> std::vector{"load " + kReportsText},
         commit(kReports),
         later(10s),
         viewLost(),
         open() >>
             std::vector{"show crashed at " + kReportsText + " retry=" + kReportsText + " back=-"},
     }},
    {"a dead view that showed our page comes back to the address it stood in for",
     {
         commit(kStartUrl),
         fail(LoadFailureReason::ConnectionRefused, kReports) >>
             std::vector{
                 "show unreachable at " + kReportsText + " retry=" + kReportsText + " back=-",
                 "timer 2000"s},
         viewLost() >> std::vector{"stop timer"s},
         open() >> std::vector{"load " + kReportsText},
     }},
    {"a remote document cannot take the view to the local origin",
     {
         // The first page may be local; a local page may go anywhere.
         navigate(kLocalPage),
         commit(kLocalPage),
         navigate("trellis://localhost/other.html"),
         navigate(kStartUrl),
         // The service cannot redirect there, even in a load a local page started.
         navigate(kLocalPage, true) >> std::vector{"refused"s},
         commit(kStartUrl),
         navigate(kLocalPage) >> std::vector{"refused"s},
         navigate("TRELLIS://LOCALHOST/index.html") >> std::vector{"refused"s},
         navigate(kReports),
         navigate("https://trellis.localhost.evil/"),
     }},
    {"our page standing in for a remote address may go back to a local start page",
     {
         commit(kStartUrl),
         fail(LoadFailureReason::ConnectionRefused, kElsewhere) >>
             std::vector{"show unreachable at " + kElsewhereText + " retry=" + kElsewhereText +
                         " back=" + kStartText},
         // Asked for, not yet shown: the remote document is still there.
         navigate(kLocalPage) >> std::vector{"refused"s},
         commit(kElsewhere, true),
         navigate(kLocalPage),
     }},
};

TEST(LiveController, EventSequencesAskForTheseActions) {
  for (const Scenario& scenario : kScenarios) {
    SCOPED_TRACE(scenario.name);
    World world;
    for (const Step& step : scenario.steps) {
      SCOPED_TRACE(step.event);
      // Each step is compared with its own actions only, so an empty list proves that the event
      // asked for nothing.
      world.actions.lines.clear();
      step.raise(world);
      // A mismatch does not end the scenario, so later steps may fail as a consequence; the first
      // one reported is the one to look at.
      EXPECT_EQ(world.actions.lines, step.asks);
    }
  }
}

// The state must be true already between asking for our page and its commit, when the old document
// may still be there.
TEST(LiveController, OurPageAnswersNoMessageFromTheMomentItIsAskedForUntilAnotherCommits) {
  World world;
  EXPECT_FALSE(world.live.showsFailurePage());
  world.live.failed(LoadFailureReason::ConnectionRefused, kStartUrl, "why");
  EXPECT_TRUE(world.live.showsFailurePage());
  world.live.committed(kStartUrl, true);
  EXPECT_TRUE(world.live.showsFailurePage());
  // The same call as before, but our page is no longer pending, so this is the real page at that
  // address and the failure is over.
  world.live.committed(kStartUrl, true);
  EXPECT_FALSE(world.live.showsFailurePage());
}

}  // namespace
}  // namespace trellis
