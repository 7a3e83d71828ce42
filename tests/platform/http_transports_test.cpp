// The two report transports against the loopback report receiver: the request as the server gets it, the answer
// as the caller gets it, certificates that are trusted and refused, servers that are not there, stall or answer
// badly; and the reading of addresses that both share.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <netinet/in.h>
#include <optional>
#include <pthread.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/curl_http_client.h"
#include "platform/http_post.h"
#include "platform/tls_http10_client.h"
#include "tests/support/temp_dir.h"
#include "tools/report_receiver.h"
#include "tools/test_certificate.h"

namespace tarvix::platform {
namespace {

using std::chrono::milliseconds;
using tools::ReceivedRequest;
using tools::ReceiverOptions;
using tools::ReportReceiver;
using tools::TestCertificate;
using tools::TestCertificateOptions;
using Clock = std::chrono::steady_clock;

struct Transport {
    const char* name;
    std::string (*post)(const HttpPost&);
    bool http10; // our own client: the request is known byte for byte
};
const Transport kTransports[] = {{"curl", postWithCurl, false}, {"http10", postHttp10, true}};

// Every byte value, over and over: more than a MiB, curl's threshold for adding Expect: 100-continue.
std::string everyByte()
{
    std::string bytes;
    for (int round = 0; round < 4100; ++round)
        for (int b = 0; b < 256; ++b)
            bytes += static_cast<char>(b);
    return bytes;
}

// A loopback port where nothing listens: bound for a moment to learn a free one, then let go.
uint16_t portWithoutListener()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
    ::close(fd);
    return ntohs(address.sin_port);
}

std::string withHost(std::string url, const std::string& host)
{
    const std::size_t start = url.find("://") + 3;
    return url.replace(start, url.find(':', start) - start, host);
}

class HttpTransports : public ::testing::Test {
protected:
    ReceiverOptions plain(std::string answer = "OK") const
    {
        ReceiverOptions options;
        options.answer = std::move(answer);
        return options;
    }
    ReceiverOptions secure(const TestCertificate& certificate, std::string answer = "OK") const
    {
        ReceiverOptions options = plain(std::move(answer));
        options.certificateFile = certificate.certificateFile;
        options.keyFile = certificate.keyFile;
        return options;
    }
    // The receiver's options for a scheme: plain, or HTTPS with the trusted test certificate.
    ReceiverOptions forScheme(bool https, std::string answer = "OK") const
    {
        return https ? secure(trusted_, std::move(answer)) : plain(std::move(answer));
    }
    HttpPost postTo(const ReportReceiver& receiver, std::string path = "/tarvix/instalar.php") const
    {
        HttpPost post;
        post.url = receiver.url(path);
        post.extraCaFile = trusted_.caFile.string();
        return post;
    }

    test::TempDir dir_;
    TestCertificate trusted_ = tools::makeTestCertificate(dir_ / "trusted", "Tarvix Trusted Test CA");
    TestCertificate unknown_ = tools::makeTestCertificate(dir_ / "unknown", "Tarvix Unknown Test CA");
};

TEST(HttpUrlTest, AddressesAreTakenApart)
{
    struct Case {
        const char* url;
        bool secure;
        const char* host;
        uint16_t port;
        const char* target;
        const char* authority;
    };
    const Case cases[] = {
        {"http://example.com/tarvix/instalar.php", false, "example.com", 80, "/tarvix/instalar.php", "example.com"},
        {"https://example.com", true, "example.com", 443, "/", "example.com"},
        {"HTTPS://Example.COM:8443/a?b=c&d", true, "Example.COM", 8443, "/a?b=c&d", "Example.COM:8443"},
        {"http://example.com:443/", false, "example.com", 443, "/", "example.com:443"},
        {"https://example.com:443/", true, "example.com", 443, "/", "example.com"},
        {"http://127.0.0.1:1/x", false, "127.0.0.1", 1, "/x", "127.0.0.1:1"},
        {"http://h:65535?q=1", false, "h", 65535, "/?q=1", "h:65535"},
        {"http://[::1]:8080/x", false, "::1", 8080, "/x", "[::1]:8080"},
        {"https://[fe80::1]", true, "fe80::1", 443, "/", "[fe80::1]"},
        {"http://h/p?q#fragment", false, "h", 80, "/p?q", "h"},
        {"http://h#fragment", false, "h", 80, "/", "h"},
        {"http://my_host.example-1/%C3%A9", false, "my_host.example-1", 80, "/%C3%A9", "my_host.example-1"},
    };
    for (const Case& c : cases) {
        const HttpUrl url = parseHttpUrl(c.url);
        EXPECT_EQ(url.secure, c.secure) << c.url;
        EXPECT_EQ(url.host, c.host) << c.url;
        EXPECT_EQ(url.port, c.port) << c.url;
        EXPECT_EQ(url.target, c.target) << c.url;
        EXPECT_EQ(httpAuthority(url), c.authority) << c.url;
    }
}

TEST(HttpUrlTest, WhatIsNoUsableAddressIsRefused)
{
    const char* const cases[] = {
        "",
        "example.com/tarvix",
        "ftp://example.com/",
        "httpx://example.com/",
        "http:/example.com/",
        "http://",
        "http:///path",
        "http://:8080/",
        "http://user:secret@example.com/",
        "http://user@example.com/",
        "http://example.com:0/",
        "http://example.com:65536/",
        "http://example.com:99999999999999999999/",
        "http://example.com:/",
        "http://example.com:8a/",
        "http://example.com:-1/",
        "http://[::1/",
        "http://[not-an-address]/",
        "http://[]/",
        "http://[::1]x/",
        "http://exa mple.com/",
        "http://exa\xc3\xa9mple.com/",
        "http://example.com/a b",
        "http://example.com/\xc3\xa9",
        "http://example.com/a\r\nX-Injected: 1",
        "http://example.com/\x7f",
    };
    for (const char* url : cases)
        EXPECT_THROW(parseHttpUrl(url), HttpError) << url;
}

TEST_F(HttpTransports, TheRequestArrivesAsSent)
{
    struct Case {
        const char* what;
        std::vector<HttpHeader> headers;
        std::string body;
    };
    const Case cases[] = {
        {"a form report",
         {{"Content-Type", "application/x-www-form-urlencoded"}, {"X-Tarvix", "a  b"}, {"x-empty", ""}},
         "versao=37&pacote=Enterprise"},
        {"every byte value, no Content-Type", {{"X-Only", "1"}}, everyByte()},
        {"no headers and no body", {}, ""},
        {"the caller's own Accept", {{"Accept", "text/plain"}, {"User-Agent", "Tarvix"}}, "a=1"},
    };
    for (const Transport& t : kTransports) {
        for (const bool https : {false, true}) {
            for (const Case& c : cases) {
                const std::string what = std::string(t.name) + (https ? " https " : " http ") + c.what;
                ReportReceiver receiver(forScheme(https));
                HttpPost post = postTo(receiver, "/tarvix/instalar.php?v=37");
                post.headers = c.headers;
                post.body = c.body;
                EXPECT_EQ(t.post(post), "OK") << what;
                const std::vector<ReceivedRequest> got = receiver.requests();
                ASSERT_EQ(got.size(), 1u) << what;
                const ReceivedRequest& r = got[0];
                EXPECT_TRUE(r.body == c.body) << what << ": " << r.body.size() << " bytes arrived";
                const std::string host = "127.0.0.1:" + std::to_string(receiver.port());
                if (t.http10) {
                    std::string expected = "POST /tarvix/instalar.php?v=37 HTTP/1.0\r\nHost: " + host + "\r\n";
                    for (const HttpHeader& h : c.headers)
                        expected += h.name + ": " + h.value + "\r\n";
                    expected += "Content-Length: " + std::to_string(c.body.size()) + "\r\n\r\n" + c.body;
                    EXPECT_TRUE(r.raw == expected) << what << ", arrived:\n" << r.raw.substr(0, 300);
                    continue;
                }
                EXPECT_EQ(r.method, "POST") << what;
                EXPECT_EQ(r.target, "/tarvix/instalar.php?v=37") << what;
                EXPECT_EQ(r.version, "HTTP/1.1") << what;
                // The caller's headers in their order, and besides them Host and Content-Length only: no Accept,
                // Expect or Content-Type of curl's own.
                std::vector<HttpHeader> callers, added;
                for (const HttpHeader& h : r.headers) {
                    const bool given = std::any_of(c.headers.begin(), c.headers.end(),
                                                   [&](const HttpHeader& g) { return g.name == h.name; });
                    (given ? callers : added).push_back(h);
                }
                ASSERT_EQ(callers.size(), c.headers.size()) << what;
                for (std::size_t i = 0; i < callers.size(); ++i) {
                    EXPECT_EQ(callers[i].name, c.headers[i].name) << what;
                    EXPECT_EQ(callers[i].value, c.headers[i].value) << what;
                }
                ASSERT_EQ(added.size(), 2u) << what << ": " << r.raw.substr(0, r.raw.find("\r\n\r\n"));
                EXPECT_EQ(added[0].name, "Host") << what;
                EXPECT_EQ(added[0].value, host) << what;
                EXPECT_EQ(added[1].name, "Content-Length") << what;
                EXPECT_EQ(added[1].value, std::to_string(c.body.size())) << what;
            }
        }
    }
}

TEST_F(HttpTransports, TheAnswersBodyIsReturnedWhateverTheStatus)
{
    struct Case {
        const char* status;
        std::string answer;
    };
    const Case cases[] = {
        {"200 OK", "Instalação registrada"},
        {"500 Internal Server Error", "erro no servidor"},
        {"404 Not Found", ""},
        {"200 OK", std::string("head\r\n\r\nlike\0bytes", 19)},
    };
    for (const Transport& t : kTransports) {
        for (const bool https : {false, true}) {
            for (const Case& c : cases) {
                ReceiverOptions options = forScheme(https, c.answer);
                options.status = c.status;
                ReportReceiver receiver(options);
                EXPECT_EQ(t.post(postTo(receiver)), c.answer) << t.name << (https ? " https " : " http ") << c.status;
            }
        }
    }
}

TEST_F(HttpTransports, LaterRequestsGetTheNewAnswer)
{
    ReportReceiver receiver(plain("first"));
    for (const Transport& t : kTransports) {
        receiver.setAnswer(std::string("for ") + t.name);
        EXPECT_EQ(t.post(postTo(receiver)), std::string("for ") + t.name);
    }
    EXPECT_EQ(receiver.requests().size(), 2u);
}

TEST_F(HttpTransports, AnswersAreReadToTheEndOfTheConnection)
{
    struct Case {
        const char* what;
        std::string raw;
        std::optional<std::string> body; // none: refused
    };
    const Case cases[] = {
        {"no Content-Length", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nuntil the close", "until the close"},
        {"lines ended by LF alone", "HTTP/1.0 200 OK\nContent-Length: 4\n\nbody", "body"},
        {"more bytes than Content-Length", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nabcdef", "ab"},
        {"closed without a byte", "", std::nullopt},
        {"not HTTP", "hello there\r\n\r\nbody", std::nullopt},
        {"a head that never ends", "HTTP/1.0 200 OK\r\nContent-Type: text/pl", std::nullopt},
        {"fewer bytes than Content-Length", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabc", std::nullopt},
    };
    for (const Transport& t : kTransports) {
        for (const bool https : {false, true}) {
            for (const Case& c : cases) {
                const std::string what = std::string(t.name) + (https ? " https " : " http ") + c.what;
                ReceiverOptions options = forScheme(https);
                options.rawAnswer = c.raw;
                ReportReceiver receiver(options);
                if (c.body) {
                    EXPECT_EQ(t.post(postTo(receiver)), *c.body) << what;
                    continue;
                }
                EXPECT_THROW(t.post(postTo(receiver)), HttpError) << what;
                EXPECT_EQ(receiver.requests().size(), 1u) << what;
            }
        }
    }
}

TEST_F(HttpTransports, HeadersThatWouldBreakTheRequestAreRefusedBeforeConnecting)
{
    struct Case {
        const char* what;
        HttpHeader header;
    };
    const Case cases[] = {
        {"an empty name", {"", "x"}},
        {"a blank in the name", {"X Tarvix", "1"}},
        {"a colon in the name", {"X:Tarvix", "1"}},
        {"a line break in the value", {"X-Tarvix", "1\r\nX-Injected: 2"}},
        {"a bare LF in the value", {"X-Tarvix", "1\nX-Injected: 2"}},
        {"a NUL in the value", {"X-Tarvix", std::string("1\0", 2)}},
        {"the transport's Host", {"Host", "elsewhere.example"}},
        {"the transport's Content-Length", {"content-length", "0"}},
        {"a transfer coding", {"Transfer-Encoding", "chunked"}},
    };
    ReportReceiver receiver(plain());
    for (const Transport& t : kTransports) {
        for (const Case& c : cases) {
            HttpPost post = postTo(receiver);
            post.headers = {{"X-Fine", "1"}, c.header};
            EXPECT_THROW(t.post(post), HttpError) << t.name << " " << c.what;
        }
        HttpPost noWait = postTo(receiver);
        noWait.responseTimeout = milliseconds(0);
        EXPECT_THROW(t.post(noWait), HttpError) << t.name << " no response time-out";
        HttpPost badUrl = postTo(receiver);
        badUrl.url = "ftp://127.0.0.1/";
        EXPECT_THROW(t.post(badUrl), HttpError) << t.name << " an ftp address";
    }
    EXPECT_FALSE(receiver.waitForRequests(1, milliseconds(0)));
}

// The receiver hangs up once a head passes a MiB, while the client is still writing: the writes that follow
// fail, and must not end the process with SIGPIPE, nor leave the signal blocked or pending in the thread.
TEST_F(HttpTransports, AServerThatHangsUpMidRequestGivesAnError)
{
    for (const Transport& t : kTransports) {
        for (const bool https : {false, true}) {
            const std::string what = std::string(t.name) + (https ? " https" : " http");
            ReportReceiver receiver(forScheme(https));
            HttpPost post = postTo(receiver);
            post.headers = {{"X-Huge", std::string(8 << 20, 'a')}};
            EXPECT_THROW(t.post(post), HttpError) << what;
            sigset_t blocked, pending;
            sigemptyset(&blocked);
            sigemptyset(&pending);
            pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
            sigpending(&pending);
            EXPECT_FALSE(sigismember(&blocked, SIGPIPE)) << what;
            EXPECT_FALSE(sigismember(&pending, SIGPIPE)) << what;
            EXPECT_TRUE(receiver.requests().empty()) << what;
        }
    }
}

TEST_F(HttpTransports, NothingListeningFailsAtOnce)
{
    const uint16_t port = portWithoutListener();
    for (const Transport& t : kTransports) {
        for (const char* scheme : {"http", "https"}) {
            HttpPost post;
            post.url = std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + "/tarvix/instalar.php";
            post.connectTimeout = milliseconds(10000);
            const Clock::time_point start = Clock::now();
            try {
                t.post(post);
                ADD_FAILURE() << t.name << " " << scheme << ": no error";
            } catch (const HttpError& e) {
                EXPECT_THAT(e.what(), ::testing::HasSubstr("127.0.0.1")) << t.name;
            }
            EXPECT_LT(Clock::now() - start, post.connectTimeout / 2) << t.name << " " << scheme;
        }
    }
}

TEST_F(HttpTransports, AStalledServerEndsThePostAfterItsTimeOut)
{
    struct Case {
        const char* what;
        bool receiverHttps;
        bool postHttps;
        milliseconds connectTimeout;
        milliseconds responseTimeout;
        bool requestArrives;
    };
    const Case cases[] = {
        {"no answer over http", false, false, milliseconds(10000), milliseconds(500), true},
        {"no answer over https", true, true, milliseconds(10000), milliseconds(500), true},
        // A plain server reads the TLS greeting as the start of a request head and waits for more, forever.
        {"no TLS handshake", false, true, milliseconds(500), milliseconds(10000), false},
    };
    for (const Transport& t : kTransports) {
        for (const Case& c : cases) {
            const std::string what = std::string(t.name) + " " + c.what;
            ReceiverOptions options = forScheme(c.receiverHttps);
            options.neverAnswer = true;
            ReportReceiver receiver(options);
            HttpPost post = postTo(receiver);
            if (c.postHttps != c.receiverHttps)
                post.url = "https" + post.url.substr(4);
            post.body = "a=1";
            post.connectTimeout = c.connectTimeout;
            post.responseTimeout = c.responseTimeout;
            const milliseconds limit = std::min(c.connectTimeout, c.responseTimeout);
            const Clock::time_point start = Clock::now();
            EXPECT_THROW(t.post(post), HttpError) << what;
            const auto took = Clock::now() - start;
            EXPECT_GE(took, limit) << what;
            EXPECT_LT(took, 4 * limit) << what;
            EXPECT_EQ(receiver.requests().size(), c.requestArrives ? 1u : 0u) << what;
        }
    }
}

TEST_F(HttpTransports, CertificatesAreCheckedForIssuerNameAndTime)
{
    TestCertificateOptions nameOnly;
    nameOnly.ipAddresses = {};
    TestCertificateOptions addressOnly;
    addressOnly.dnsNames = {};
    TestCertificateOptions otherName;
    otherName.dnsNames = {"reports.tarvix.example"};
    otherName.ipAddresses = {};
    TestCertificateOptions expired;
    expired.validFromDays = -40;
    expired.validForDays = 10;
    TestCertificateOptions notYetValid;
    notYetValid.validFromDays = 2;
    struct Case {
        const char* what;
        TestCertificateOptions certificate;
        bool trustTheIssuer;
        const char* host;
        const char* refusal; // in our client's message; null: accepted
    };
    const Case cases[] = {
        {"the right name", nameOnly, true, "localhost", nullptr},
        {"the right address", addressOnly, true, "127.0.0.1", nullptr},
        {"an address the certificate lacks", nameOnly, true, "127.0.0.1", "IP address mismatch"},
        {"a name the certificate lacks", otherName, true, "localhost", "hostname mismatch"},
        {"an unknown issuer", {}, false, "127.0.0.1", "unable to get local issuer certificate"},
        {"an expired certificate", expired, true, "127.0.0.1", "certificate has expired"},
        {"a certificate not valid yet", notYetValid, true, "127.0.0.1", "certificate is not yet valid"},
    };
    int made = 0;
    for (const Case& c : cases) {
        const TestCertificate certificate =
            tools::makeTestCertificate(dir_ / ("case" + std::to_string(made++)), "Tarvix Case CA", c.certificate);
        ReportReceiver receiver(secure(certificate));
        for (const Transport& t : kTransports) {
            const std::string what = std::string(t.name) + " " + c.what;
            HttpPost post = postTo(receiver);
            post.url = withHost(post.url, c.host);
            post.extraCaFile = (c.trustTheIssuer ? certificate : unknown_).caFile.string();
            if (!c.refusal) {
                EXPECT_EQ(t.post(post), "OK") << what;
                continue;
            }
            try {
                t.post(post);
                ADD_FAILURE() << what << ": accepted";
            } catch (const HttpError& e) {
                EXPECT_THAT(e.what(), ::testing::HasSubstr(t.http10 ? c.refusal : "certificate")) << what;
            }
        }
        EXPECT_EQ(receiver.requests().size(), c.refusal ? 0u : 2u) << c.what;
    }
}

TEST_F(HttpTransports, ARefusedHandshakeIsNotRecordedAndTheReceiverGoesOn)
{
    ReportReceiver receiver(secure(trusted_));
    for (const Transport& t : kTransports) {
        HttpPost refused = postTo(receiver);
        refused.extraCaFile = unknown_.caFile.string();
        EXPECT_THROW(t.post(refused), HttpError) << t.name;
        EXPECT_EQ(t.post(postTo(receiver)), "OK") << t.name;
    }
    EXPECT_EQ(receiver.requests().size(), 2u);
}

TEST_F(HttpTransports, WithoutTheExtraCaOnlyTheSystemsStoreIsTrusted)
{
    ReportReceiver receiver(secure(trusted_));
    for (const Transport& t : kTransports) {
        HttpPost post = postTo(receiver);
        post.extraCaFile.clear();
        EXPECT_THROW(t.post(post), HttpError) << t.name;
        post.extraCaFile = (dir_ / "missing.pem").string();
        try {
            t.post(post);
            ADD_FAILURE() << t.name << ": a missing CA file was taken";
        } catch (const HttpError& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr("missing.pem")) << t.name;
        }
    }
    EXPECT_TRUE(receiver.requests().empty());
}

// The system's store is what OpenSSL's default paths name; SSL_CERT_FILE points them at a CA of the test, so
// that keeping the store beside the extra CA can be seen. libcurl reads its bundle from a path fixed when it was
// built instead, and is not covered here.
TEST_F(HttpTransports, OurClientTrustsTheExtraCaBesidesTheSystemsStore)
{
    struct EnvironmentFile {
        std::optional<std::string> previous;
        explicit EnvironmentFile(const std::string& file)
        {
            if (const char* value = std::getenv("SSL_CERT_FILE"))
                previous = value;
            ::setenv("SSL_CERT_FILE", file.c_str(), 1);
        }
        ~EnvironmentFile()
        {
            if (previous)
                ::setenv("SSL_CERT_FILE", previous->c_str(), 1);
            else
                ::unsetenv("SSL_CERT_FILE");
        }
    } systemStore(unknown_.caFile.string());
    ReportReceiver bySystemStore(secure(unknown_, "by the system's store"));
    ReportReceiver byExtraCa(secure(trusted_, "by the extra CA"));
    EXPECT_EQ(postHttp10(postTo(bySystemStore)), "by the system's store");
    EXPECT_EQ(postHttp10(postTo(byExtraCa)), "by the extra CA");
}

} // namespace
} // namespace tarvix::platform
