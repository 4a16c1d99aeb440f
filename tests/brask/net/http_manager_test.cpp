// HttpManager against a real server on loopback: retries, time-outs, methods and content types,
// refused schemes, redirects, TLS verification, and callbacks only on the main thread in a frame.
#include "brask/net/http_manager.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "brask/net/http_transport.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "tests/support/http_test_server.h"
#include "tests/support/step_until.h"
#include "tests/support/temp_dir.h"

using Wexa::Brask::HttpData;
using Wexa::Brask::HttpManager;

namespace {

// Sends requests from HttpManager to a server in the same process and checks both what the server
// saw and what the callback was given. Each request gets a callback from Record, which writes into
// an Outcome owned by the test, and Await then steps the engine until that callback has run. An
// Outcome must therefore outlive its request. `calls` counts callbacks so that a duplicate shows,
// and `inFrame` and `mainThread` tell where the last one ran. The HTTPS tests add a certificate
// authority that has to be set before the request.
struct Outcome {
  int calls = 0;
  bool success = false;
  std::string text;
  std::optional<std::string> error;
  bool inFrame = false;
  bool mainThread = false;
};

struct HttpFixture : ::testing::Test {
  engine::Engine engine;
  brask_test::HttpTestServer server;
  bool stepping = false;

  void SetUp() override {
    auto host = engine::GameObject::Create("PersistRoot");
    // Each test has a new engine, so the manager is given a host component that lives in it.
    HttpManager::SetRoutineHost(host->AddComponent<engine::MonoBehaviour>());
  }

  // The callback keeps references to the fixture and to `o`, not copies. `text` stays as it was
  // when no data is passed, so a failure without data leaves it empty.
  Wexa::Brask::ActionHttpData Record(Outcome& o) {
    return [this, &o](bool ok, std::shared_ptr<HttpData> data, std::optional<std::string> err) {
      ++o.calls;
      o.success = ok;
      if (data) o.text = data->Text();
      o.error = std::move(err);
      o.inFrame = stepping;
      o.mainThread = engine::IsMainThread();
    };
  }

  // Makes a single attempt, with no retries, so the first failure is the result.
  Outcome Fetch(const std::string& url, int32_t timeoutMs = 3000) {
    Outcome o;
    HttpManager::Get(url, Record(o), 0, timeoutMs);
    Await(o);
    return o;
  }

  // Steps until the outcome arrived, then a few frames more so a second call would show.
  void Await(Outcome& o) {
    // `stepping` turns true only once waiting begins. A callback made inside Get itself would
    // therefore record `inFrame` as false.
    ASSERT_TRUE(brask_test::StepUntil(engine, [&] {
      stepping = true;
      return o.calls > 0;
    })) << "no completion";
    for (int i = 0; i < 5; ++i) engine.Step(0.016f);
    stepping = false;
  }
};

// Negative values give 3 seconds and 0 stays 0. Positive values are cut to whole seconds but not
// below 1: 2500 gives 2, while 999 would be cut to 0 and gives 1 instead.
TEST(HttpTimeout, MillisecondsBecomeWholeSeconds) {
  struct Case {
    int32_t ms, seconds;
  } cases[] = {{-1, 3}, {-40000, 3}, {0, 0}, {1, 1}, {999, 1}, {1000, 1}, {1500, 1}, {2500, 2}, {40000, 40}};
  for (auto c : cases) EXPECT_EQ(HttpManager::TimeoutSeconds(c.ms), c.seconds) << c.ms;
}

// A query can carry a token, so the text for the log ends before the first `?` or `#`.
TEST(HttpUrlForLog, DropsQueryAndFragment) {
  EXPECT_EQ(Wexa::Brask::UrlForLog("http://h/a/b?token=secret#x"), "http://h/a/b");
  EXPECT_EQ(Wexa::Brask::UrlForLog("http://h/a#frag"), "http://h/a");
  EXPECT_EQ(Wexa::Brask::UrlForLog("http://h/a"), "http://h/a");
}

TEST_F(HttpFixture, GetDeliversTheBodyOnALaterFrameOnTheMainThread) {
  server.Route("/hello", brask_test::Answer(200, "héllo"));
  Outcome o;
  HttpManager::Get(server.url("/hello"), Record(o), 0, 3000);
  EXPECT_EQ(o.calls, 0);  // never inside the call
  Await(o);
  EXPECT_EQ(o.calls, 1);
  EXPECT_TRUE(o.success);
  EXPECT_EQ(o.text, "héllo");
  EXPECT_FALSE(o.error.has_value());
  EXPECT_TRUE(o.inFrame);
  EXPECT_TRUE(o.mainThread);
}

TEST_F(HttpFixture, FailuresAreRetriedUpToTheCountAndCallBackOnce) {
  // The count is of extra attempts: 2 retries make 3 requests, 0 makes 1, and -3 counts as none
  // and also makes 1.
  struct Case {
    int32_t retries;
    int requests;
  } cases[] = {{2, 3}, {0, 1}, {-3, 1}};
  for (auto c : cases) {
    // Two cases expect one request, so the path includes the retry count too. `/fail1_0` and
    // `/fail1_-3` then have separate counters.
    const std::string path = "/fail" + std::to_string(c.requests) + "_" + std::to_string(c.retries);
    server.Route(path, brask_test::Answer(500, "no"));
    Outcome o;
    HttpManager::Get(server.url(path), Record(o), c.retries, 3000);
    Await(o);
    EXPECT_EQ(server.count(path), c.requests) << c.retries;
    EXPECT_EQ(o.calls, 1);
    EXPECT_FALSE(o.success);
    ASSERT_TRUE(o.error.has_value());
    EXPECT_NE(o.error->find("500"), std::string::npos) << *o.error;
  }
}

TEST_F(HttpFixture, APutThatFailsOnceIsSentTwiceAsPut) {
  auto route = brask_test::Answer(200, "stored");
  // Only the first answer fails, so the single retry succeeds. Both requests must carry the whole
  // body, which shows that the retry starts again from its beginning.
  route.failFirst = 1;
  server.Route("/put", route);
  Outcome o;
  HttpManager::Put(server.url("/put"), "text/plain", "data", Record(o), 1, 3000);
  Await(o);
  EXPECT_TRUE(o.success);
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  for (auto& r : seen) {
    EXPECT_EQ(r.method, "PUT");
    EXPECT_EQ(r.body, "data");
    EXPECT_EQ(r.contentType, "text/plain");
  }
}

TEST_F(HttpFixture, MethodsAndContentTypes) {
  server.Route("/m", brask_test::Answer(200, "ok"));
  Outcome a, b, c, d;
  HttpManager::PostJson(server.url("/m"), "{\"a\":1}", Record(a), 0, 3000);
  HttpManager::PutJson(server.url("/m"), "[1]", Record(b), 0, 3000);
  HttpManager::Post(server.url("/m"), "", "x=1", Record(c), 0, 3000);
  HttpManager::Post(server.url("/m"), "text/csv", "1,2", Record(d), 0, 3000);
  // All four requests are under way together, so some may already have finished when their turn to
  // be awaited comes.
  for (Outcome* o : {&a, &b, &c, &d}) Await(*o);
  std::vector<std::pair<std::string, std::string>> got;
  for (auto& r : server.requests()) got.emplace_back(r.method + " " + r.body, r.contentType);
  // Arrival order is not fixed for requests that overlap, so both lists are sorted before they are
  // compared.
  std::sort(got.begin(), got.end());
  std::vector<std::pair<std::string, std::string>> want = {
      {"POST 1,2", "text/csv"},
      {"POST x=1", "application/x-www-form-urlencoded"},  // libcurl's own default
      {"POST {\"a\":1}", "application/json"},
      {"PUT [1]", "application/json"}};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
}

TEST_F(HttpFixture, OtherSchemesAreRefused) {
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "dict://127.0.0.1/"}) {
    Outcome o;
    HttpManager::Get(url, Record(o), 0, 3000);
    // A refused scheme is reported like any other failure, through a later frame and not from
    // inside Get, so callers see one order of events.
    EXPECT_EQ(o.calls, 0);
    Await(o);
    EXPECT_EQ(o.calls, 1) << url;
    EXPECT_FALSE(o.success) << url;
    EXPECT_TRUE(o.error && !o.error->empty()) << url;
  }
}

TEST_F(HttpFixture, RedirectsFollowHttpOnlyAndAreCapped) {
  auto toOk = brask_test::Answer(302, "");
  toOk.location = "/ok";
  auto toFile = brask_test::Answer(302, "");
  toFile.location = "file:///etc/passwd";
  auto loop = brask_test::Answer(302, "");
  // This route redirects to itself, so only a cap on redirects can end the request.
  loop.location = "/loop";
  server.Route("/ok", brask_test::Answer(200, "landed"));
  server.Route("/to-ok", toOk);
  server.Route("/to-file", toFile);
  server.Route("/loop", loop);
  Outcome ok, file, looped;
  HttpManager::Get(server.url("/to-ok"), Record(ok), 0, 3000);
  HttpManager::Get(server.url("/to-file"), Record(file), 0, 3000);
  HttpManager::Get(server.url("/loop"), Record(looped), 0, 3000);
  for (Outcome* o : {&ok, &file, &looped}) Await(*o);
  EXPECT_TRUE(ok.success);
  EXPECT_EQ(ok.text, "landed");
  // The first hop is plain HTTP, so the scheme has to be checked again for the redirect target.
  EXPECT_FALSE(file.success);
  EXPECT_FALSE(looped.success);
  // Six requests are the first one plus at most five followed redirects.
  EXPECT_LE(server.count("/loop"), 6);
}

TEST_F(HttpFixture, ShortBodiesAndErrorAnswersFail) {
  auto cut = brask_test::Answer(200, "partial");
  // The status is still 200, so success cannot be judged from the status alone.
  cut.truncate = true;
  server.Route("/cut", cut);
  Outcome a, b;
  HttpManager::Get(server.url("/cut"), Record(a), 0, 3000);
  HttpManager::Get(server.url("/missing"), Record(b), 0, 3000);
  Await(a);
  Await(b);
  EXPECT_FALSE(a.success);
  EXPECT_FALSE(b.success);
  EXPECT_EQ(b.error.value_or(""), "HTTP/1.1 404 Not Found");
}

TEST_F(HttpFixture, TimeOutsAgainstASlowServer) {
  struct Case {
    int delayMs;
    int32_t timeoutMs;
    bool success;
  } cases[] = {{4000, 999, false},  // under a second still times out
               {1300, 0, true}};    // 0 waits as long as it takes
  // 999 ms becomes 1 second, well short of the 4 second delay. Plain division would give 0, which
  // means no limit, and that request would succeed late. The second case shows 0 outlasting a 1.3
  // second delay.
  for (auto c : cases) {
    auto slow = brask_test::Answer(200, "late");
    slow.delayMs = c.delayMs;
    const std::string path = "/slow" + std::to_string(c.timeoutMs);
    server.Route(path, slow);
    Outcome o = Fetch(server.url(path), c.timeoutMs);
    EXPECT_EQ(o.success, c.success) << c.timeoutMs;
    if (!c.success) {
      // The missing first letter lets the check match both "Timed out" and "timed out".
      EXPECT_NE(o.error.value_or("").find("imed out"), std::string::npos) << o.error.value_or("");
    }
  }
}

TEST_F(HttpFixture, ADestroyedHostDropsItsRequestsWithoutCallingBack) {
  brask_test::HttpRoute hold;
  hold.holdOpen = true;
  server.Route("/hold", hold);
  auto other = engine::GameObject::Create("Host");
  HttpManager::SetRoutineHost(other->AddComponent<engine::MonoBehaviour>());
  Outcome o;
  // With a time-out of 0 and a route that holds the connection open, the request should not end by
  // itself before the host is destroyed.
  HttpManager::Get(server.url("/hold"), Record(o), 0, 0);
  engine.Step(0.016f);
  engine::Object::Destroy(other.get());
  for (int i = 0; i < 10; ++i) engine.Step(0.016f);
  EXPECT_EQ(o.calls, 0);
}

TEST(HttpDataText, DecodesUtf8WithReplacementCharacters) {
  HttpData d(std::vector<uint8_t>{'a', 0xff, 'b'});
  // 0xff cannot occur in UTF-8 and becomes U+FFFD, the bytes EF BF BD. The literal is split
  // because `b` is a hex digit and would otherwise be read as part of the last escape.
  EXPECT_EQ(d.Text(), "a\xEF\xBF\xBD" "b");
  HttpData empty;
  EXPECT_EQ(empty.Text(), "");
  empty.Data = {'x'};
  EXPECT_EQ(empty.Text(), "x");  // an empty reading is taken again
}

struct HttpsFixture : HttpFixture {
  brask_test::TempDir dir;
  // The CA file is a setting outside the fixture, so it is changed back after each test to keep
  // one test's authority from reaching the next.
  void TearDown() override { Wexa::Brask::SetHttpCaFileForTesting(""); }
  // Writes the CA certificate to the temporary directory and makes requests trust it. Call it
  // before the request starts.
  std::string TrustCa(const brask_test::TestCertificates& certs) {
    brask_test::WriteFile(dir.path() / "ca.pem", certs.caCert);
    Wexa::Brask::SetHttpCaFileForTesting(dir / "ca.pem");
    return dir / "ca.pem";
  }
};

TEST_F(HttpsFixture, ACertificateFromTheTrustedCaPasses) {
  auto certs = brask_test::TestCertificates::Make("127.0.0.1");
  brask_test::HttpTestServer tls(certs);
  tls.Route("/s", brask_test::Answer(200, "secure"));
  TrustCa(certs);
  Outcome o = Fetch(tls.url("/s"));
  EXPECT_TRUE(o.success) << o.error.value_or("");
  EXPECT_EQ(o.text, "secure");
}

TEST_F(HttpsFixture, AnUntrustedCertificateFails) {
  auto certs = brask_test::TestCertificates::Make("127.0.0.1");
  brask_test::HttpTestServer tls(certs);
  tls.Route("/s", brask_test::Answer(200, "secure"));
  Outcome o = Fetch(tls.url("/s"));  // system store only
  EXPECT_FALSE(o.success);
  // No request was counted, so the connection was given up during the handshake, before the path
  // was sent.
  EXPECT_EQ(tls.count("/s"), 0);
}

TEST_F(HttpsFixture, ASelfSignedCertificateFailsEvenWithATestCaTrusted) {
  auto trusted = brask_test::TestCertificates::Make("127.0.0.1");
  // The address is the right one, so the name matches and only the issuer can cause the refusal.
  auto selfSigned = brask_test::TestCertificates::Make("127.0.0.1", false);
  brask_test::HttpTestServer tls(selfSigned);
  tls.Route("/s", brask_test::Answer(200, "secure"));
  TrustCa(trusted);
  Outcome o = Fetch(tls.url("/s"));
  EXPECT_FALSE(o.success);
}

TEST_F(HttpsFixture, TheHostNameIsChecked) {
  auto certs = brask_test::TestCertificates::Make("127.0.0.2");  // names another address
  brask_test::HttpTestServer tls(certs);
  tls.Route("/s", brask_test::Answer(200, "secure"));
  // Trusting the issuer leaves the wrong address in the certificate as the only reason to fail.
  TrustCa(certs);
  Outcome o = Fetch(tls.url("/s"));
  EXPECT_FALSE(o.success);
  EXPECT_EQ(tls.count("/s"), 0);
}

}  // namespace
