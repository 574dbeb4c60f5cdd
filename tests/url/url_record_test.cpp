// SPDX-License-Identifier: MIT
// URL records: parsing, composing, replacing the path, removing credentials.
#include <platform_utils.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

struct InfoDeleter {
    void operator()(UParaUrlInfo *rec) const { uParaUrlFree(rec); }
};
using InfoPtr = std::unique_ptr<UParaUrlInfo, InfoDeleter>;

InfoPtr parse(const char *url) {
    UParaUrlInfo *rec = nullptr;
    if (uParaUrlParse(url, &rec) != 1) {
        EXPECT_EQ(nullptr, rec);
        return nullptr;
    }
    return InfoPtr(rec);
}

std::string orNull(const char *text) {
    return text == nullptr ? "<null>" : text;
}

// scheme|user|password|host|port|path|transport
std::string fields(const UParaUrlInfo &rec) {
    return orNull(rec.scheme) + "|" + orNull(rec.user) + "|" + orNull(rec.password) + "|" +
           orNull(rec.host) + "|" + std::to_string(rec.port) + "|" + orNull(rec.path) + "|" +
           orNull(rec.transport);
}

std::string compose(const UParaUrlInfo &rec, int32_t size = 256) {
    std::string out(static_cast<std::size_t>(size), 'Z');
    EXPECT_EQ(0, uParaUrlCompose(&rec, out.data(), size));
    return out.c_str();
}

} // namespace

TEST(UrlRecord, ParsesSchemesCredentialsPortsAndPaths) {
    struct Case {
        const char *url;
        const char *expected;
    };
    const Case cases[] = {
        {"rtsp://10.0.0.2:554/live;TCP", "rtsp|<null>|<null>|10.0.0.2|554|live|;TCP"},
        {"RTSP://10.0.0.2/a;udp", "RTSP|<null>|<null>|10.0.0.2|0|a|;udp"},
        {"ftp://u:p@[fe80::1]:21/f", "ftp|u|p|fe80::1|21|f|<null>"},
        {"http://[::1]/", "http|<null>|<null>|::1|0|<null>|<null>"},
        {"http://a%20b:p%21q@h.com/x", "http|a b|p!q|h.com|0|x|<null>"},
        {"http://user@h.com", "http|user|<null>|h.com|0|<null>|<null>"},
        {"http://user:@h.com", "http|user:|<null>|h.com|0|<null>|<null>"},
        {"10.0.0.1:8080", "<null>|<null>|<null>|10.0.0.1|8080|<null>|<null>"},
        {"host.example.com/a/b", "<null>|<null>|<null>|host.example.com|0|a/b|<null>"},
        // A transport is only ";tcp" or ";udp" in an RTSP URL.
        {"http://10.0.0.2/a;tcp", "http|<null>|<null>|10.0.0.2|0|a;tcp|<null>"},
        {"rtsp://10.0.0.2/a;x=1", "rtsp|<null>|<null>|10.0.0.2|0|a;x=1|<null>"},
    };
    for (const Case &c : cases) {
        InfoPtr rec = parse(c.url);
        ASSERT_NE(nullptr, rec) << c.url;
        EXPECT_EQ(c.expected, fields(*rec)) << c.url;
    }
}

TEST(UrlRecord, RefusesWhatTheValidatorRefuses) {
    for (const char *bad : {"", "http://h.123/", "http://10.0.0.1:65536/", "http://bad host/",
                            "gopher://h.com/", "rtsp://10.0.0.2/a b;tcp"}) {
        EXPECT_EQ(nullptr, parse(bad)) << bad;
    }
    UParaUrlInfo *rec = nullptr;
    EXPECT_EQ(0, uParaUrlParse(nullptr, &rec));
    EXPECT_EQ(0, uParaUrlParse("http://h.com/", nullptr));
}

TEST(UrlRecord, ComposeAndItsLengthCheck) {
    InfoPtr rec = parse("rtsp://admin:pw@10.0.0.2:554/live/ch1;tcp");
    ASSERT_NE(nullptr, rec);
    const std::string full = "rtsp://admin:pw@10.0.0.2:554/live/ch1"; // transport not written
    EXPECT_EQ(full, compose(*rec));
    const auto exact = static_cast<int32_t>(full.size() + 1);
    EXPECT_EQ(full, compose(*rec, exact));
    char small[64];
    std::memset(small, 'Z', sizeof(small));
    EXPECT_EQ(-1, uParaUrlCompose(rec.get(), small, exact - 1));
    EXPECT_EQ('Z', small[0]); // untouched
    EXPECT_EQ(-1, uParaUrlCompose(nullptr, small, 64));
    EXPECT_EQ(-1, uParaUrlCompose(rec.get(), nullptr, 64));
    UParaUrlInfo hostless{};
    EXPECT_EQ(-1, uParaUrlCompose(&hostless, small, 64));

    // A password without a user is left out; a path with its own '/' is written as it is.
    char host[] = "h.com";
    char password[] = "pw";
    char path[] = "/abs";
    UParaUrlInfo manual{};
    manual.host = host;
    manual.password = password;
    manual.path = path;
    EXPECT_EQ("h.com/abs", compose(manual));

    // IPv6 hosts go back into brackets, so the text parses again.
    InfoPtr v6 = parse("http://[fe80::1]:8080/x");
    ASSERT_NE(nullptr, v6);
    EXPECT_EQ("http://[fe80::1]:8080/x", compose(*v6));
}

TEST(UrlRecord, ReplacePathAndRemoveCredentials) {
    char url[64] = "http://u:p@10.0.0.2/x";
    char dst[64];
    EXPECT_EQ(0, uParaUrlRemoveUserAndPasswd(url, dst, sizeof(dst)));
    EXPECT_STREQ("http://10.0.0.2/x", dst);
    EXPECT_EQ(0, uParaUrlRemoveUserAndPasswd("rtsp://u:p@[::1]:554/s;tcp", dst, sizeof(dst)));
    EXPECT_STREQ("rtsp://[::1]:554/s", dst);
    EXPECT_EQ(-1, uParaUrlRemoveUserAndPasswd("not a url", dst, sizeof(dst)));
    EXPECT_EQ(-1, uParaUrlRemoveUserAndPasswd(nullptr, dst, sizeof(dst)));

    EXPECT_EQ(0, uParaUrlReplaceUrlPath(url, sizeof(url), "new/path"));
    EXPECT_STREQ("http://u:p@10.0.0.2/new/path", url);
    EXPECT_EQ(0, uParaUrlReplaceUrlPath(url, sizeof(url), nullptr));
    EXPECT_STREQ("http://u:p@10.0.0.2", url);
    // Too long for the buffer: the URL stays as it was, and the result is still 0.
    EXPECT_EQ(0, uParaUrlReplaceUrlPath(url, 24, "a-rather-long-path"));
    EXPECT_STREQ("http://u:p@10.0.0.2", url);
    EXPECT_EQ(-1, uParaUrlReplaceUrlPath(nullptr, 10, "x"));
    char bad[16] = "bad host";
    EXPECT_EQ(-1, uParaUrlReplaceUrlPath(bad, sizeof(bad), "x"));
}

TEST(UrlRecord, HostAndPortAndBareAddressChecks) {
    char host[16] = "keep";
    uint32_t port = 99;
    uStrParseHostAndPort("http://cam.local:8554/s", host, sizeof(host), &port);
    EXPECT_STREQ("cam.local", host);
    EXPECT_EQ(8554U, port);
    uStrParseHostAndPort("http://a-very-long-host-name.example/x", host, 8, &port);
    EXPECT_STREQ("a-very-", host);
    EXPECT_EQ(0U, port);
    std::strcpy(host, "keep");
    uStrParseHostAndPort("bad host", host, sizeof(host), &port);
    uStrParseHostAndPort("", host, sizeof(host), &port);
    uStrParseHostAndPort(nullptr, host, sizeof(host), &port);
    EXPECT_STREQ("keep", host);
    uStrParseHostAndPort("10.0.0.1:80", host, sizeof(host), nullptr);
    EXPECT_STREQ("10.0.0.1", host);

    EXPECT_EQ(1, uStrIsValidIPOrDomain("10.0.0.1"));
    EXPECT_EQ(1, uStrIsValidIPOrDomain("cam.example.com"));
    EXPECT_EQ(1, uStrIsValidIPOrDomain("[fe80::1]"));
    for (const char *notBare :
         {"10.0.0.1:80", "http://10.0.0.1", "10.0.0.1/x", "u@h.com", "h.123", "", "a b"}) {
        EXPECT_EQ(0, uStrIsValidIPOrDomain(notBare)) << notBare;
    }
    EXPECT_EQ(0, uStrIsValidIPOrDomain(nullptr));
}
