#include "net/web_request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "http_server.h"
#include "net/fetch_page.h"
#include "raw_server.h"
#include "runtime/event_pump.h"

using namespace mw;
using namespace mw::runtime;
using namespace mw::net;
using test::answer;
using test::HttpServer;
using test::RawServer;

namespace {

const std::string kDefaults =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"
    "Accept: text/html, application/xhtml+xml, */*\r\n"
    "Accept-Encoding: gbk, GB2312\r\n"
    "Accept-Language: zh-cn\r\n"
    "Content-Type: application/x-www-form-urlencoded\r\n"
    "Cache-Control: no-cache\r\n";

}  // namespace

TEST(WebRequest, DefaultHeaderBlockAndVerbs) {
  RawServer s(answer(test::response("HTTP/1.1 200 OK", "", "hi")));
  std::string host = "Host: 127.0.0.1:" + std::to_string(s.port()) + "\r\n";

  EXPECT_EQ(webRequest(s.url("/p?q=1")), "hi");
  EXPECT_EQ(s.lastRequest(), "GET /p?q=1 HTTP/1.1\r\n" + host + kDefaults + "\r\n");

  webRequest(s.url("/form"), 1, "a=1&b=%B1%ED");
  EXPECT_EQ(s.lastRequest(),
            "POST /form HTTP/1.1\r\n" + host + kDefaults + "Content-Length: 12\r\n\r\na=1&b=%B1%ED");

  // An unknown method is GET; a GET with a body sends it, with the content type as always.
  webRequest(s.url("/x"), 7, "k=v");
  EXPECT_EQ(s.lastRequest(), "GET /x HTTP/1.1\r\n" + host + kDefaults + "Content-Length: 3\r\n\r\nk=v");

  webRequest(s.url("/x"), 3, "k=v");
  EXPECT_TRUE(s.lastRequest().starts_with("PUT /x HTTP/1.1\r\n"));
  EXPECT_TRUE(s.lastRequest().ends_with("\r\n\r\nk=v"));

  Text status;
  EXPECT_EQ(webRequest(s.url("/x"), 2, {}, {.status = &status}), "");
  EXPECT_TRUE(s.lastRequest().starts_with("HEAD /x HTTP/1.1\r\n"));
  EXPECT_EQ(status, "200 OK");
}

// A HEAD carries its body like any other verb. Its answer ends with the header block: the
// announced length is not waited for (the connection stays open), and a redirect is the answer.
TEST(WebRequest, HeadCarriesItsBody) {
  RawServer s([](const RawServer::Connection& c) {
    c.send(c.request.starts_with("HEAD /moved ")
               ? "HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Length: 5\r\n\r\n"
               : "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n");
    c.wait(30000);
  });
  const std::string host = "Host: 127.0.0.1:" + std::to_string(s.port()) + "\r\n";
  Text status, headers, location;
  EXPECT_EQ(webRequest(s.url("/x"), 2, "k=v",
                       {.responseHeaders = &headers, .timeoutSeconds = 5, .status = &status}),
            "");
  EXPECT_EQ(s.lastRequest(), "HEAD /x HTTP/1.1\r\n" + host + kDefaults + "Content-Length: 3\r\n\r\nk=v");
  EXPECT_EQ(status, "200 OK");
  EXPECT_EQ(headers, "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n");

  EXPECT_EQ(webRequest(s.url("/moved"), 2, "k=v",
                       {.timeoutSeconds = 5, .redirectLocation = &location, .status = &status}),
            "");
  EXPECT_TRUE(s.lastRequest().ends_with("\r\nContent-Length: 3\r\n\r\nk=v"));
  EXPECT_EQ(status, "302 Found");
  EXPECT_EQ(location, "/next");
  EXPECT_EQ(s.requests().size(), 2u);
}

TEST(WebRequest, CallerHeaderLinesTakePrecedence) {
  RawServer s(answer(test::response("HTTP/1.1 200 OK", "", "")));
  auto sent = [&](const Text& headers, Text* cookies = nullptr) {
    webRequest(s.url("/"), 0, {}, {.cookies = cookies, .requestHeaders = headers});
    std::string r = s.lastRequest();
    return r.substr(r.find("\r\n", r.find("Host:")) + 2);
  };

  // The agent key is found in any case, but only with its blank.
  std::string r = sent("user-agent: X");
  EXPECT_TRUE(r.starts_with("user-agent: X\r\nAccept: text/html"));
  EXPECT_EQ(r.find("Mozilla"), std::string::npos);
  r = sent("User-Agent:X");
  EXPECT_TRUE(r.starts_with("User-Agent: Mozilla/5.0 (compatible; MSIE 9.0;"));
  EXPECT_EQ(r.find("User-Agent: X"), std::string::npos);

  // The content-type key is case-sensitive and has no blank.
  r = sent("Content-Type:text/plain");
  EXPECT_NE(r.find("Content-Type: text/plain\r\n"), std::string::npos);
  EXPECT_EQ(r.find("x-www-form-urlencoded"), std::string::npos);
  r = sent("content-type: text/plain");
  EXPECT_NE(r.find("Content-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
  EXPECT_EQ(r.find("text/plain"), std::string::npos);
  // A line with nothing after the colon means no such header at all, not curl's own.
  r = sent("Accept: \r\nX-Gone: 1\r\nx-gone:");
  EXPECT_EQ(r.find("Accept:"), std::string::npos);
  EXPECT_EQ(r.find("X-Gone"), std::string::npos);
  webRequest(s.url("/"), 1, "a=1", {.requestHeaders = "Content-Type:"});
  EXPECT_EQ(s.lastRequest().find("Content-Type"), std::string::npos);

  Text cookies = "sid=7; lang=cn";
  r = sent("X-Extra: 1\r\nAccept: image/*", &cookies);
  EXPECT_EQ(r,
            "X-Extra: 1\r\nAccept: image/*\r\nUser-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; "
            "WOW64; Trident/5.0)\r\nAccept-Encoding: gbk, GB2312\r\nAccept-Language: zh-cn\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\nCache-Control: no-cache\r\n"
            "Cookie: sid=7; lang=cn\r\n\r\n");

  // A line that is no header line rejects the block before anything is sent.
  std::size_t before = s.requests().size();
  Text status;
  EXPECT_EQ(webRequest(s.url("/"), 0, {}, {.requestHeaders = "Good: 1\r\nno colon here", .status = &status}),
            "");
  EXPECT_EQ(status, "710 设置协议头失败!"_gbk);
  EXPECT_EQ(webRequest(s.url("/"), 0, {}, {.requestHeaders = "X: a\nInjected: b", .status = &status}), "");
  EXPECT_EQ(status, "710 设置协议头失败!"_gbk);
  EXPECT_EQ(s.requests().size(), before);
}

TEST(WebRequest, StatusHeadersAndCookies) {
  RawServer s(answer(
      test::response("HTTP/1.1 201 Created", "SET-COOKIE: a=1; path=/\r\nset-cookie: b=2\r\n", "body")));
  Text status, headers, fresh, location = "untouched";
  Bytes raw;
  EXPECT_EQ(webRequest(s.url("/"), 0, {},
                       {.newCookies = &fresh,
                        .responseHeaders = &headers,
                        .redirectLocation = &location,
                        .status = &status,
                        .bodyBytes = &raw}),
            "body");
  EXPECT_EQ(status, "201 Created");
  EXPECT_EQ(
      headers,
      "HTTP/1.1 201 Created\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\nContent-Length: 4\r\n\r\n");
  EXPECT_EQ(fresh, "a=1; b=2");
  EXPECT_EQ(raw, "body");
  EXPECT_EQ(location, "untouched");

  // A passed cookie list is sent, then merged: new cookies first, surviving old ones after.
  Text cookies = "b=0; c = 3";
  webRequest(s.url("/"), 0, {}, {.cookies = &cookies, .newCookies = &fresh});
  EXPECT_NE(s.lastRequest().find("\r\nCookie: b=0; c = 3\r\n"), std::string::npos);
  EXPECT_EQ(cookies, "a=1; b=2; c=3");
  EXPECT_EQ(fresh, "a=1;b=2");  // the merge takes the blanks out of both lists

  RawServer plain(answer(test::response("HTTP/1.1 200 OK", "", "")));
  webRequest(plain.url("/"), 0, {}, {.newCookies = &fresh});
  EXPECT_EQ(fresh, "");
  // An empty cookie list sends no cookie line.
  Text none;
  webRequest(plain.url("/"), 0, {}, {.cookies = &none});
  EXPECT_EQ(plain.lastRequest().find("Cookie"), std::string::npos) << plain.lastRequest();

  // Trailer lines after a chunked body are not response headers.
  RawServer chunked(answer(
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhi\r\n0\r\nSet-Cookie: late=1\r\n\r\n"));
  EXPECT_EQ(webRequest(chunked.url("/"), 0, {}, {.newCookies = &fresh, .responseHeaders = &headers}), "hi");
  EXPECT_EQ(headers, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
  EXPECT_EQ(fresh, "");
}

TEST(WebRequest, Redirects) {
  HttpServer web([](httplib::Server& s) {
    s.Get("/old", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "/next");
      res.set_content("moved", "text/html");
    });
    s.Get("/next",
          [](const httplib::Request&, httplib::Response& res) { res.set_content("arrived", "text/html"); });
    s.Get("/file", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "file:///etc/passwd");
    });
  });

  Text status, headers, location;
  EXPECT_EQ(webRequest(web.url("/old"), 0, {},
                       {.responseHeaders = &headers, .redirectLocation = &location, .status = &status}),
            "arrived");
  EXPECT_EQ(status, "200 OK");
  EXPECT_TRUE(headers.starts_with("HTTP/1.1 200 OK\r\n"));
  EXPECT_TRUE(headers.ends_with("\r\n\r\n"));
  EXPECT_EQ(location, "");

  EXPECT_EQ(webRequest(web.url("/old"), 0, {},
                       {.noRedirect = true, .redirectLocation = &location, .status = &status}),
            "moved");
  EXPECT_EQ(status, "302 Found");
  EXPECT_EQ(location, "/next");

  // Only http and https are followed; the outputs keep what they held.
  headers = location = "kept";
  Bytes raw = "kept";
  EXPECT_EQ(
      webRequest(
          web.url("/file"), 0, {},
          {.responseHeaders = &headers, .redirectLocation = &location, .status = &status, .bodyBytes = &raw}),
      "");
  EXPECT_EQ(status, "712 服务器未响应!"_gbk);
  EXPECT_EQ(headers + location + raw, "keptkeptkept");
}

TEST(WebRequest, CharsetStep) {
  const std::string utf8Page =
      "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
      "</head><body>表情</body></html>";
  const std::string late = "<html>" + std::string(2000, ' ') + "<meta charset=\"utf-8\"><p>表情</p>";
  const Text gbkPage = "<meta charset=GB2312><p>"_gbk + "表情"_gbk + "</p>";
  const std::string lowerGbk = "<meta charset=gbk><p>表情</p>";  // UTF-8 bytes, yet declared gbk
  const std::string unknown = "<meta charset=\"x-no-such-set\"><p>表情</p>";
  HttpServer web([&](httplib::Server& s) {
    for (auto [path, page] : {std::pair{"/utf8", &utf8Page},
                              {"/late", &late},
                              {"/gb2312", &gbkPage},
                              {"/gbk", &lowerGbk},
                              {"/unknown", &unknown}}) {
      const std::string* body = page;
      s.Get(path,
            [body](const httplib::Request&, httplib::Response& res) { res.set_content(*body, "text/html"); });
    }
  });

  Bytes raw;
  Text page = webRequest(web.url("/utf8"), 0, {}, {.bodyBytes = &raw});
  EXPECT_NE(page.find("表情"_gbk), std::string::npos);
  EXPECT_EQ(page.find("表情"), std::string::npos);
  EXPECT_EQ(raw, utf8Page);

  EXPECT_EQ(webRequest(web.url("/late")), late);
  EXPECT_EQ(webRequest(web.url("/gb2312")), gbkPage);
  EXPECT_EQ(webRequest(web.url("/gbk")), lowerGbk);
  EXPECT_EQ(webRequest(web.url("/unknown")), unknown);
}

TEST(WebRequest, ErrorPagesAndPaths) {
  HttpServer web([](httplib::Server& s) {
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("no such page", "text/html");
    });
  });
  Text status;
  EXPECT_EQ(webRequest(web.url("/missing"), 0, {}, {.status = &status}), "no such page");
  EXPECT_EQ(status, "404 Not Found");

  RawServer s(answer(test::response("HTTP/1.1 200 OK", "", "")));
  std::string origin = "http://127.0.0.1:" + std::to_string(s.port());
  webRequest(origin);
  EXPECT_TRUE(s.lastRequest().starts_with("GET / HTTP/1.1\r\n"));
  webRequest(origin + "?q=dropped");
  EXPECT_TRUE(s.lastRequest().starts_with("GET / HTTP/1.1\r\n"));
  webRequest(origin + "/a/b?q=kept#frag");
  EXPECT_TRUE(s.lastRequest().starts_with("GET /a/b?q=kept HTTP/1.1\r\n"));
  // Blanks are escaped; a line break cannot reach the request line.
  webRequest(origin + "/a b?q=x y");
  EXPECT_TRUE(s.lastRequest().starts_with("GET /a%20b?q=x%20y HTTP/1.1\r\n"));
  std::size_t before = s.requests().size();
  EXPECT_EQ(webRequest(origin + "/a\r\nX-Injected: 1", 0, {}, {.status = &status}), "");
  EXPECT_EQ(status, "701 解析URL地址失败!"_gbk);
  EXPECT_EQ(s.requests().size(), before);
}

TEST(WebRequest, DefaultAndExplicitPorts) {
  for (int port : {8080, 80}) {
    RawServer s(answer(test::response("HTTP/1.1 200 OK", "", "p")), port);
    if (!s.ok()) {
      ADD_FAILURE() << "port " << port << " is taken";
      continue;
    }
    std::string url = port == 80 ? "http://127.0.0.1/x" : "http://127.0.0.1:8080/x";
    EXPECT_EQ(webRequest(url), "p") << port;
  }
  // Nothing speaks TLS here; the connection attempt on 443 is what counts.
  RawServer tls(answer(""), 443);
  ASSERT_TRUE(tls.ok());
  Text status;
  EXPECT_EQ(webRequest("https://127.0.0.1/", 0, {}, {.timeoutSeconds = 2, .status = &status}), "");
  EXPECT_EQ(tls.connections(), 1);
}

TEST(WebRequest, NumberedFailures) {
  Text status, headers = "kept";
  auto run = [&](const Text& url, int timeout = 0) {
    status.clear();
    return webRequest(url, 0, {},
                      {.responseHeaders = &headers, .timeoutSeconds = timeout, .status = &status});
  };

  EXPECT_EQ(run("no url at all"), "");
  EXPECT_EQ(status, "701 解析URL地址失败!"_gbk);
  EXPECT_EQ(run("ftp://127.0.0.1/file"), "");
  EXPECT_EQ(status, "701 解析URL地址失败!"_gbk);

  EXPECT_EQ(run("http://no-such-host.invalid/"), "");
  EXPECT_EQ(status, "711 发送请求失败!"_gbk);
  int closedPort;
  {
    RawServer gone(answer(""));
    closedPort = gone.port();
  }
  EXPECT_EQ(run("http://127.0.0.1:" + std::to_string(closedPort) + "/"), "");
  EXPECT_EQ(status, "711 发送请求失败!"_gbk);

  // A server that takes the request and never answers: the time-out ends the wait.
  RawServer silent([](const RawServer::Connection& c) { c.wait(30000); });
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run(silent.url("/"), 1), "");
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(status, "712 服务器未响应!"_gbk);
  EXPECT_GE(seconds, 0.9);
  EXPECT_LT(seconds, 5);

  RawServer hangsUp(answer(""));
  EXPECT_EQ(run(hangsUp.url("/")), "");
  EXPECT_EQ(status, "712 服务器未响应!"_gbk);
  RawServer garbage(answer("SSH-2.0-nonsense\r\n\r\n"));
  EXPECT_EQ(run(garbage.url("/")), "");
  EXPECT_EQ(status, "712 服务器未响应!"_gbk);
  EXPECT_EQ(headers, "kept");
}

// Without a time-out of its own (0 or negative) a request waits 30 seconds for a silent server.
TEST(WebRequest, DefaultTimeOutIsThirtySeconds) {
  RawServer silent([](const RawServer::Connection& c) { c.wait(60000); });
  auto wait = [&](int timeout, Text& status, double& seconds) {
    const auto start = std::chrono::steady_clock::now();
    webRequest(silent.url("/"), 0, {}, {.timeoutSeconds = timeout, .status = &status});
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  // Both at once, so that the test takes thirty seconds rather than sixty.
  Text zeroStatus, negativeStatus;
  double zeroSeconds = 0, negativeSeconds = 0;
  std::thread zero([&] { wait(0, zeroStatus, zeroSeconds); });
  wait(-5, negativeStatus, negativeSeconds);
  zero.join();
  for (auto [status, seconds] : {std::pair{zeroStatus, zeroSeconds}, {negativeStatus, negativeSeconds}}) {
    EXPECT_EQ(status, "712 服务器未响应!"_gbk);
    EXPECT_GE(seconds, 29.9);
    EXPECT_LT(seconds, 35);
  }
}

TEST(WebRequest, CutOffBodiesAndCaps) {
  RawServer cut([](const RawServer::Connection& c) {
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst forty bytes of a page that stops..");
  });
  Text status, headers;
  Bytes raw;
  EXPECT_EQ(
      webRequest(cut.url("/"), 0, {}, {.responseHeaders = &headers, .status = &status, .bodyBytes = &raw}),
      "first forty bytes of a page that stops..");
  EXPECT_EQ(status, "713 读取数据失败!"_gbk);
  EXPECT_EQ(raw.size(), 40u);
  EXPECT_TRUE(headers.starts_with("HTTP/1.1 200 OK\r\n"));

  // A body stalling mid-way is a broken read too, after the time-out.
  RawServer stalls([](const RawServer::Connection& c) {
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf");
    c.wait(30000);
  });
  EXPECT_EQ(webRequest(stalls.url("/"), 0, {}, {.timeoutSeconds = 1, .status = &status}), "half");
  EXPECT_EQ(status, "713 读取数据失败!"_gbk);

  RawServer hugeHeaders([](const RawServer::Connection& c) {
    c.send("HTTP/1.1 200 OK\r\n");
    std::string line = "X-Filler: " + std::string(8000, 'f') + "\r\n";
    for (int i = 0; i < 140 && !c.stopping; ++i) c.send(line);
    c.send("Content-Length: 0\r\n\r\n");
  });
  headers = "kept";
  EXPECT_EQ(webRequest(hugeHeaders.url("/"), 0, {}, {.responseHeaders = &headers, .status = &status}), "");
  EXPECT_EQ(status, "712 服务器未响应!"_gbk);
  EXPECT_EQ(headers, "kept");

  // Bodies stop at 64 MiB, whether announced or only found out while reading.
  RawServer hugeBody(answer("HTTP/1.1 200 OK\r\nContent-Length: 80000000\r\n\r\nstart"));
  RawServer endless([](const RawServer::Connection& c) {
    c.send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    const std::string mebibyte(1 << 20, 'x');
    for (int i = 0; i < 66 && !c.stopping; ++i) c.send(mebibyte);
  });
  for (const RawServer* s : {&hugeBody, &endless}) {
    raw = "kept";
    EXPECT_EQ(webRequest(s->url("/"), 0, {}, {.status = &status, .bodyBytes = &raw}), "");
    EXPECT_EQ(status, "713 读取数据失败!"_gbk);
    EXPECT_EQ(raw, "kept");
  }
  // A HEAD answer only announces the size; nothing is read.
  RawServer bigHead(answer("HTTP/1.1 200 OK\r\nContent-Length: 80000000\r\n\r\n"));
  EXPECT_EQ(webRequest(bigHead.url("/"), 2, {}, {.status = &status}), "");
  EXPECT_EQ(status, "200 OK");
}

TEST(WebRequest, PumpsEventsWhileWaiting) {
  int pumped = 0;
  setEventPump([&] { ++pumped; });
  RawServer slow([](const RawServer::Connection& c) {
    c.wait(300);
    c.send(test::response("HTTP/1.1 200 OK", "", "late"));
  });
  EXPECT_EQ(webRequest(slow.url("/")), "late");
  setEventPump(nullptr);
  EXPECT_GT(pumped, 5);
}

TEST(WebRequest, ProxyAndCredentials) {
  RawServer proxy(answer(test::response("HTTP/1.1 200 OK", "", "via proxy")));
  Text proxyAddress = "127.0.0.1:" + std::to_string(proxy.port());
  EXPECT_EQ(webRequest("http://site.example/page?a=1", 0, {},
                       {.userName = "user",
                        .password = "secret",
                        .proxy = proxyAddress,
                        .proxyUser = "pu",
                        .proxyPassword = "pp"}),
            "via proxy");
  std::string r = proxy.lastRequest();
  EXPECT_TRUE(r.starts_with("GET http://site.example/page?a=1 HTTP/1.1\r\n")) << r;
  EXPECT_NE(r.find("\r\nAuthorization: Basic dXNlcjpzZWNyZXQ=\r\n"), std::string::npos);
  EXPECT_NE(r.find("\r\nProxy-Authorization: Basic cHU6cHA=\r\n"), std::string::npos);

  // Credentials go out only as complete pairs.
  webRequest("http://site.example/", 0, {},
             {.userName = "user", .proxy = proxyAddress, .proxyPassword = "pp"});
  r = proxy.lastRequest();
  EXPECT_EQ(r.find("Authorization:"), std::string::npos);

  // Credentials written into the address are not sent.
  RawServer site(answer(test::response("HTTP/1.1 200 OK", "", "")));
  webRequest("http://user:secret@127.0.0.1:" + std::to_string(site.port()) + "/");
  EXPECT_EQ(site.lastRequest().find("Authorization:"), std::string::npos);
}

// Side by side: the first page is answered only once the second has been asked for, which one
// request after the other could never do; each page comes back as webRequest gives it.
TEST(WebRequests, PagesRequestedSideBySideComeBackInOrder) {
  std::mutex m;
  std::condition_variable cv;
  bool secondAsked = false;
  HttpServer server([&](httplib::Server& s) {
    s.Get("/first", [&](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(m);
      const bool together = cv.wait_for(lock, std::chrono::seconds(5), [&] { return secondAsked; });
      res.set_content(together ? "<meta charset=\"utf-8\">一起" : "alone", "text/html");
    });
    s.Get("/second", [&](const httplib::Request&, httplib::Response& res) {
      {
        std::lock_guard lock(m);
        secondAsked = true;
      }
      cv.notify_all();
      res.set_content("two", "text/html");
    });
  });
  const TextArray pages = webRequests({server.url("/first"), server.url("/second"), "nonsense"});
  EXPECT_EQ(pages, (TextArray{"<meta charset=\"utf-8\">" + "一起"_gbk, "two", ""}));
  EXPECT_TRUE(webRequests({}).empty());
}

// A picture downloads beside the page, by fetchPage's rules (its Accept line), and is reported
// as it arrives; one that cannot start is reported empty.
TEST(WebRequests, PicturesTravelBesideThePages) {
  std::mutex m;
  std::condition_variable cv;
  std::string pictureAccept;
  HttpServer server([&](httplib::Server& s) {
    s.Get("/page", [&](const httplib::Request& req, httplib::Response& res) {
      std::unique_lock lock(m);
      const bool together =
          cv.wait_for(lock, std::chrono::seconds(5), [&] { return !pictureAccept.empty(); });
      res.set_content(std::string(together ? "together " : "alone ") + req.get_header_value("Accept"),
                      "text/html");
    });
    s.Get("/picture", [&](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(m);
        pictureAccept = req.get_header_value("Accept");
      }
      cv.notify_all();
      res.set_content("bytes", "image/png");
    });
  });
  std::vector<std::pair<std::size_t, Bytes>> pictures;
  const TextArray pages =
      webRequestsWithPictures({server.url("/page")}, {"nonsense", server.url("/picture")},
                              [&](std::size_t i, Bytes b) { pictures.emplace_back(i, b); });
  EXPECT_EQ(pages, TextArray{"together text/html, application/xhtml+xml, */*"});
  EXPECT_EQ(pictureAccept, "*/*");
  std::sort(pictures.begin(), pictures.end());  // in the order they ended
  EXPECT_EQ(pictures, (std::vector<std::pair<std::size_t, Bytes>>{{0, ""}, {1, "bytes"}}));
}

// Calls to one host share a kept connection, and each sends what it sends on a fresh one: the
// cookies an earlier answer set do not travel with a later call, which sends only its own.
TEST(ConnectionPool, CallsToOneHostShareAConnectionAndSendWhatTheyWouldAlone) {
  const auto script = answer(test::response("HTTP/1.1 200 OK", "Set-Cookie: s=1; path=/\r\n", "ok"));
  RawServer kept(script, 0, true), fresh(script);
  auto calls = [](const RawServer& s) {
    webRequest(s.url("/a"));
    fetchPage(s.url("/b.png"));
    Text cookies = "mine=2";
    webRequest(s.url("/c"), 1, "k=v", {.cookies = &cookies});
    EXPECT_EQ(cookies, "s=1; mine=2");
    webRequest(s.url("/a"));
    std::vector<std::string> sent = s.requests();
    for (std::string& r : sent) {
      const std::string port = ":" + std::to_string(s.port());
      for (auto at = r.find(port); at != std::string::npos; at = r.find(port))
        r.replace(at, port.size(), ":PORT");
    }
    return sent;
  };
  const std::vector<std::string> overOne = calls(kept);
  EXPECT_EQ(kept.connections(), 1);
  EXPECT_EQ(fresh.connections(), 0);
  EXPECT_EQ(overOne, calls(fresh));
  EXPECT_EQ(fresh.connections(), 4);
  ASSERT_EQ(overOne.size(), 4u);
  EXPECT_EQ(overOne[0], overOne[3]);
  EXPECT_NE(overOne[2].find("Cookie: mine=2\r\n"), std::string::npos) << overOne[2];
}
