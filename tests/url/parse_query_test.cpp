// SPDX-License-Identifier: MIT
// URLs taken apart and rebuilt, URL records, and query parameter lists and values.
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using pu::test::orNull;
using pu::test::take;
using Pairs = std::vector<std::pair<std::string, std::string>>;

std::string part(const char *text) {
    return text != nullptr ? text : "-";
}

// The eight components joined with '|' (absent ones as "-"), and " => " the rebuild when it
// differs from the URL.
std::string parsed(const std::string &url) {
    UStrUrlPara *rec = reinterpret_cast<UStrUrlPara *>(1);
    if (uStrUrlParse(url.c_str(), &rec) != 0) {
        EXPECT_EQ(rec, nullptr);
        return "refused";
    }
    std::string out = part(rec->scheme);
    for (const char *text :
         {rec->user, rec->password, rec->host, rec->port, rec->path, rec->query, rec->fragment}) {
        out += "|" + part(text);
    }
    char text[256];
    EXPECT_EQ(-1, uStrUrlParaToStr(nullptr, text, sizeof(text)) +
                      uStrUrlParaToStr(rec, nullptr, 8) + 1);
    EXPECT_EQ(0, uStrUrlParaToStr(rec, text, sizeof(text)));
    uStrUrlParaFree(rec);
    return url == text ? out : out + " => " + text;
}

TEST(UrlParse, ComponentsAndRebuild) {
    const std::pair<std::string, std::string> rows[] = {
        {"http://u:p@192.168.1.10:8080/a/b?x=1#top", "http|u|p|192.168.1.10|8080|a/b|x=1|top"},
        {"192.168.1.10", "-|-|-|192.168.1.10|-|-|-|-"},
        {"http://h.com?q=1#f", "http|-|-|h.com|-|-|q=1|f"},
        {"http://h.com#f?x", "http|-|-|h.com|-|-|-|f?x"},
        {"http://h.com/", "http|-|-|h.com|-||-|-"},
        {"user@host.com", "-|user|-|host.com|-|-|-|-"},
        // The last '@' ends the user part; each part splits at its last ':'.
        {"http://a:b:c@d@h.com:8/", "http|a:b|c@d|h.com|8||-|- => http://a:b:c%40d@h.com:8/"},
        // An invalid host swallows delimiters until one behind a further '@' is valid.
        {"http://x_y/z@h.com/p", "http|x_y/z|-|h.com|-|p|-|- => http://x_y%2Fz@h.com/p"},
        {"http://a_b/c?d#e@h.com/p",
         "http|a_b/c?d#e|-|h.com|-|p|-|- => http://a_b%2Fc%3Fd%23e@h.com/p"},
        // An invalid URL is encoded first; the rebuild keeps existing escapes.
        {"http://h.com/a b/\xc3\xa9?q=a b+c#f g", "http|-|-|h.com|-|a%20b/%C3%A9|q=a%20b%2Bc|f%20g "
                                                  "=> http://h.com/a%20b/%C3%A9?q=a%20b%2Bc#f%20g"},
        {"http://bad_host/x", "refused"},
        {"http://host.123/x", "refused"}, // a numeric last label is no host name
        {"file:///etc/passwd", "refused"},
        {"http://a_b" + std::string(200000, '/'), "refused"}}; // without trying each prefix
    for (const auto &[url, expected] : rows) {
        EXPECT_EQ(parsed(url), expected) << url.substr(0, 60);
    }
    UStrUrlPara *out = nullptr;
    EXPECT_EQ(-1, uStrUrlParse("a.b", nullptr));
    EXPECT_EQ(-1, uStrUrlParse(nullptr, &out));
}

TEST(UrlParaToStr, EncodesComponentsAndRespectsSize) {
    char scheme[] = "ht tp", user[] = "a+b", password[] = "p@ss", host[] = "h.com", port[] = "80x";
    char path[] = "a b", query[] = "k=v w", fragment[] = "#";
    UStrUrlPara rec = {scheme, user, password, host, port, query, path, fragment};
    char out[128];
    ASSERT_EQ(0, uStrUrlParaToStr(&rec, out, sizeof(out)));
    EXPECT_STREQ("ht%20tp://a%2Bb:p%40ss@h.com:80%78/a%20b?k=v%20w#%23", out);
    UStrUrlPara partial{}; // a password without a user and a port without a host are left out
    partial = {nullptr, nullptr, password, nullptr, port, nullptr, path, nullptr};
    ASSERT_EQ(0, uStrUrlParaToStr(&partial, out, sizeof(out)));
    EXPECT_STREQ("/a%20b", out);
    std::memset(out, 'Z', sizeof(out));
    EXPECT_EQ(-1, uStrUrlParaToStr(&rec, out, 12)); // the pieces that fitted stay
    EXPECT_STREQ("ht%20tp://", out);
    EXPECT_EQ('Z', out[12]);
    std::string longPath(2000, 'p'); // longer than the working buffers: cut, not overrun
    UStrUrlPara big{};
    big.path = longPath.data();
    std::vector<char> text(4096);
    ASSERT_EQ(0, uStrUrlParaToStr(&big, text.data(), 4096));
    EXPECT_GT(std::strlen(text.data()), 400U);
    EXPECT_LT(std::strlen(text.data()), 512U);

    char url[128] = "http://h.com/a b?x=<1>"; // valid URLs stay, others are rebuilt
    EXPECT_EQ(0, uStrUrlEncodeWithRfc(url, sizeof(url)));
    EXPECT_STREQ("http://h.com/a%20b?x=%3C1%3E", url);
    std::strcpy(url, "http://h.com/a b");
    EXPECT_EQ(0, uStrUrlEncodeWithRfc(url, 12)); // partial rebuild, still 0
    EXPECT_STREQ("http://", url);
    std::strcpy(url, "http://bad host/x");
    EXPECT_EQ(-1, uStrUrlEncodeWithRfc(url, sizeof(url)));
}

TEST(UrlRecord, ParseComposeAndEdit) {
    // scheme|user|password|host|port|path|transport, and " => " the composed text when it differs.
    const std::pair<std::string, std::string> rows[] = {
        {"rtsp://u:p@10.0.0.2:554/live;TCP",
         "rtsp|u|p|10.0.0.2|554|live|;TCP => rtsp://u:p@10.0.0.2:554/live"},
        {"http://[fe80::1]:21/f", "http|-|-|fe80::1|21|f|-"},
        {"http://a%20b:p%21q@h.com/x", "http|a b|p!q|h.com|0|x|- => http://a b:p!q@h.com/x"},
        {"http://user:@h.com", "http|user:|-|h.com|0|-|-"},
        {"10.0.0.1:8080", "-|-|-|10.0.0.1|8080|-|-"},
        {"http://10.0.0.2/a;tcp", "http|-|-|10.0.0.2|0|a;tcp|-"}, // a transport only in RTSP
        {"rtsp://10.0.0.2/a;x=1", "rtsp|-|-|10.0.0.2|0|a;x=1|-"},
        {"http://h.123/", "refused"},
        {"gopher://h.com/", "refused"},
        {"rtsp://10.0.0.2/a b;tcp", "refused"}};
    for (const auto &[url, expected] : rows) {
        UParaUrlInfo *rec = nullptr;
        std::string got = "refused";
        if (uParaUrlParse(url.c_str(), &rec) == 1) {
            char text[64];
            EXPECT_EQ(0, uParaUrlCompose(rec, text, sizeof(text)));
            got = part(rec->scheme) + "|" + part(rec->user) + "|" + part(rec->password) + "|" +
                  part(rec->host) + "|" + std::to_string(rec->port) + "|" + part(rec->path) + "|" +
                  part(rec->transport) + (url == text ? "" : std::string(" => ") + text);
            const auto exact = static_cast<int32_t>(std::strlen(text) + 1); // the length check
            EXPECT_EQ(0, uParaUrlCompose(rec, text, exact));
            std::strcpy(text, "Z");
            EXPECT_EQ(-1, uParaUrlCompose(rec, text, exact - 1));
            EXPECT_STREQ(text, "Z");
        }
        EXPECT_EQ(rec == nullptr, got == "refused");
        EXPECT_EQ(got, expected);
        uParaUrlFree(rec);
    }
    char dst[64];
    EXPECT_EQ(0, uParaUrlRemoveUserAndPasswd("rtsp://u:p@[::1]:554/s;tcp", dst, sizeof(dst)));
    EXPECT_STREQ("rtsp://[::1]:554/s", dst);
    EXPECT_EQ(-1, uParaUrlRemoveUserAndPasswd("not a url", dst, sizeof(dst)));
    char url[64] = "http://u:p@10.0.0.2/x";
    EXPECT_EQ(-1, uParaUrlReplaceUrlPath(nullptr, sizeof(url), "new/path"));
    EXPECT_EQ(0, uParaUrlReplaceUrlPath(url, sizeof(url), "new/path"));
    EXPECT_STREQ("http://u:p@10.0.0.2/new/path", url);
    EXPECT_EQ(0, uParaUrlReplaceUrlPath(url, sizeof(url), nullptr));
    EXPECT_STREQ("http://u:p@10.0.0.2", url);
    EXPECT_EQ(0, uParaUrlReplaceUrlPath(url, 24, "a-rather-long-path")); // too long: kept, still 0
    EXPECT_STREQ("http://u:p@10.0.0.2", url);

    char host[16] = "keep";
    uint32_t port = 99;
    uStrParseHostAndPort("http://a-very-long-host-name.example:8554/x", host, 8, &port);
    EXPECT_EQ(std::string(host) + ":" + std::to_string(port), "a-very-:8554");
    for (const char *bare : {"10.0.0.1", "cam.example.com", "[fe80::1]"}) {
        EXPECT_EQ(1, uStrIsValidIPOrDomain(bare)) << bare;
    }
    for (const char *notBare :
         {"10.0.0.1:80", "http://10.0.0.1", "10.0.0.1/x", "u@h.com", "h.123"}) {
        EXPECT_EQ(0, uStrIsValidIPOrDomain(notBare)) << notBare;
    }
}

Pairs pairsOf(const uList *list) {
    Pairs out;
    for (uListNode *node = list->head; node != nullptr; node = node->next) {
        const auto *pair = static_cast<const UParaUrlPair *>(node->data);
        out.emplace_back(orNull(pair->key), orNull(pair->value));
    }
    return out;
}

TEST(UrlQuery, ListsUpdateInPlaceAndJoinWithinTheLimit) {
    uList *list = uParaUrlInit();
    ASSERT_EQ(0, uParaUrlAddString(list, "a b", "x y#1&2=3")); // query rules keep '&' and '='
    ASSERT_EQ(0, uParaUrlAddInt(list, "i", -5));
    ASSERT_EQ(0, uParaUrlAddLong(list, "l", 9000000000LL));
    ASSERT_EQ(0, uParaUrlAddString(list, "e", ""));
    ASSERT_EQ(0, uParaUrlAddInt(list, "i", 3)); // the same key updates in place
    ASSERT_EQ(0, uParaUrlAddBool(list, "t", 1));
    ASSERT_EQ(0, uParaUrlAddBool(list, "f", 2));          // only 1 is true here...
    ASSERT_EQ(0, uParaUrlAddBoolUnencoded(list, "u", 2)); // ...and any non-zero here
    ASSERT_EQ(0, uParaUrlAddBoolUnencoded(list, "v", 1));
    ASSERT_EQ(0, uParaUrlAddStringUnencoded(list, "a+b", "raw #")); // the stored key is encoded
    EXPECT_EQ(take(uParaUrlStringPtrCreate(list)),
              "a+b=raw #&i=3&l=9000000000&e=&t=TRUE&f=FALSE&u=TRUE&v=TRUE");
    EXPECT_EQ(0, uListSize(list)); // consumed

    EXPECT_EQ(-1, uParaUrlAddInt(list, "", 1));
    EXPECT_EQ(-1, uParaUrlAddString(list, "a", nullptr));
    // Keys are cut at 60 and values at 508 encoded characters.
    ASSERT_EQ(
        0, uParaUrlAddString(list, std::string(100, 'k').c_str(), std::string(2000, ' ').c_str()));
    EXPECT_EQ(pairsOf(list), (Pairs{{std::string(61, 'k'), std::string(170, '+')}}));
    uParaUrlDelete(list);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(0, uParaUrlAddStringUnencoded(list, ("key" + std::to_string(i)).c_str(),
                                                "vvvvvvvvvvvvvvvvvvvv"));
    }
    const std::string text = take(uParaUrlStringPtrCreateUnencoded(list, ';'));
    EXPECT_LE(text.size(), 1023U);
    EXPECT_GT(text.size(), 1000U);
    EXPECT_EQ(text.substr(text.rfind(';') + 1, 3), "key"); // whole pairs only
    EXPECT_EQ(text.substr(text.rfind('=')), "=vvvvvvvvvvvvvvvvvvvv");
    ASSERT_EQ(0, uParaUrlAddStringUnencoded(list, "big", std::string(3000, 'x').c_str()));
    EXPECT_EQ(take(uParaUrlStringPtrCreate(list)), ""); // a pair longer than the text is dropped
    uParaUrlUnInit(list);
}

TEST(UrlQuery, ValuesReadFromQueries) {
    const struct {
        const char *query, *key;
        int32_t value;
    } ints[] = {{"x=1&ax=5&a=7", "a", 7},
                {"http://h/p?a=5&b=6", "b", 6},
                {"ba=5", "a", -1},
                {"b=a=5", "a", -1},
                {"a&b=1", "a", -1},
                {"a=&b=2", "a", 0},
                {"a=99999999999", "a", INT_MAX}};
    for (const auto &r : ints) {
        EXPECT_EQ(uParaUrlGetInt(r.query, r.key, -1), r.value) << r.query;
    }
    EXPECT_EQ(3, uParaUrlGetIntUnencoded("x=1;a=3", "a", -1, ';'));
    EXPECT_EQ(-1, uParaUrlGetIntUnencoded("x=1&a=3", "a", -1, ';'));
    EXPECT_EQ(sizeof(long) == 8 ? 9000000000LL : LONG_MAX,
              uParaUrlGetLong("n=9000000000", "n", -1));
    const std::pair<const char *, int32_t> bools[] = {
        {"on=True", 1}, {"on=TRUEISH", 1}, {"on=false", 0}, {"on=yes", 5}, {"on=fals", 5}};
    for (const auto &[query, value] : bools) {
        EXPECT_EQ(uParaUrlGetBool(query, "on", 5), value) << query;
    }
    const struct {
        const char *query, *key, *def, *value;
    } strings[] = {{"n=a+b%21", "n", nullptr, "a b!"}, {"n=%4", "n", nullptr, "%4"},
                   {"n=&m=1", "n", "d", ""},           {"m=1", "n", "d", "d"},
                   {"m=1", "n", "", "(null)"},         {"a%20b=v", "a b", nullptr, "v"}};
    for (const auto &r : strings) {
        char *value = uParaUrlGetString(r.query, r.key, r.def);
        EXPECT_EQ(orNull(value), r.value) << r.query;
        uFree(value);
    }
    const std::string longKey(200, 'k'); // searched for cut, never read beyond
    EXPECT_EQ(-1, uParaUrlGetInt(("x=1&" + longKey).c_str(), longKey.c_str(), -1));

    uList *list = uParaUrlQuery("k+1=v%20w=x&&c=&%zz=%4&b&=3");
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(
        pairsOf(list),
        (Pairs{
            {"k 1", "v w=x"}, {"c", "(null)"}, {"%zz", "%4"}, {"b", "(null)"}, {"(null)", "3"}}));
    char value[8];
    EXPECT_EQ(0, uParaQueryValueGet(list, "K 1", value, 3));
    EXPECT_STREQ("v ", value);
    EXPECT_EQ(-1, uParaQueryValueGet(list, "c", value, sizeof(value))); // no value
    uParaUrlQueryListDestroy(list);
    EXPECT_EQ(nullptr, uParaUrlQuery(""));
}

} // namespace
