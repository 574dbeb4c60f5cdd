// SPDX-License-Identifier: MIT
// URLs taken apart and rebuilt, URL records, and query parameter lists and values.
#include "call_table.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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
    EXPECT_EQ(0, uStrUrlParaToStr(rec, text, sizeof(text)));
    uStrUrlParaFree(rec);
    return url == text ? out : out + " => " + text;
}

TEST(UrlParse, ComponentsAndRebuild) {
    const std::pair<std::string, std::string> rows[] = {
        {"http://u:p@192.168.1.10:8080/a/b?x=1#top", "http|u|p|192.168.1.10|8080|a/b|x=1|top"},
        {"http://h.com?q=1#f", "http|-|-|h.com|-|-|q=1|f"},
        {"http://h.com#f?x", "http|-|-|h.com|-|-|-|f?x"},
        {"http://h.com/", "http|-|-|h.com|-||-|-"},
        {"user@host.com", "-|user|-|host.com|-|-|-|-"},
        // The last '@' ends the user part; each part splits at its last ':'.
        {"http://a:b:c@d@h.com:8/", "http|a:b|c@d|h.com|8||-|- => http://a:b:c%40d@h.com:8/"},
        // An invalid host swallows delimiters until one behind a further '@' is valid.
        {"http://a_b/c?d#e@h.com/p",
         "http|a_b/c?d#e|-|h.com|-|p|-|- => http://a_b%2Fc%3Fd%23e@h.com/p"},
        // An invalid URL is encoded first; the rebuild keeps existing escapes.
        {"http://h.com/a b/\xc3\xa9?q=a b+c#f g", "http|-|-|h.com|-|a%20b/%C3%A9|q=a%20b%2Bc|f%20g "
                                                  "=> http://h.com/a%20b/%C3%A9?q=a%20b%2Bc#f%20g"},
        {"http://bad_host/x", "refused"},
        {"http://host.123/x", "refused"}, // a numeric last label is no host name
        {"http://a_b" + std::string(200000, '/'), "refused"}}; // without trying each prefix
    for (const auto &[url, expected] : rows) {
        EXPECT_EQ(parsed(url), expected) << url.substr(0, 60);
    }
    UStrUrlPara *out = nullptr;
    EXPECT_EQ(-1, uStrUrlParse("a.b", nullptr) + uStrUrlParse(nullptr, &out) + 1);
}

TEST(UrlParaToStr, EncodesComponentsAndRespectsSize) {
    char scheme[] = "ht tp", user[] = "a+b", password[] = "p@ss", host[] = "h.com", port[] = "80x";
    char path[] = "a b", query[] = "k=v w", fragment[] = "#";
    UStrUrlPara rec = {scheme, user, password, host, port, query, path, fragment};
    // A password without a user and a port without a host are left out.
    UStrUrlPara partial = {nullptr, nullptr, password, nullptr, port, nullptr, path, nullptr};
    std::vector<char> text(128, 'Z');
    char url[128] = "http://h.com/a b?x=<1>", cut[128] = "http://h.com/a b", bad[] = "http://b c/";
    pu::test::checkRows(
        {PU_ROW(uStrUrlParaToStr(&rec, text.data(), 128), 0),
         PU_ROW(text.data(), "ht%20tp://a%2Bb:p%40ss@h.com:80%78/a%20b?k=v%20w#%23"),
         PU_ROW(uStrUrlParaToStr(&partial, text.data(), 128), 0), PU_ROW(text.data(), "/a%20b"),
         // The pieces that fitted stay; nothing is written at or past size.
         PU_ROW((std::fill(text.begin(), text.end(), 'Z'), uStrUrlParaToStr(&rec, text.data(), 12)),
                -1),
         PU_ROW(text.data(), "ht%20tp://"), PU_ROW(text[12] == 'Z', true),
         PU_ROW(uStrUrlParaToStr(nullptr, text.data(), 8) + uStrUrlParaToStr(&rec, nullptr, 8), -2),
         // Valid URLs stay, others are rebuilt; a cut rebuild still answers 0.
         PU_ROW(uStrUrlEncodeWithRfc(url, sizeof(url)), 0),
         PU_ROW(url, "http://h.com/a%20b?x=%3C1%3E"), PU_ROW(uStrUrlEncodeWithRfc(cut, 12), 0),
         PU_ROW(cut, "http://"), PU_ROW(uStrUrlEncodeWithRfc(bad, sizeof(bad)), -1)});
}

TEST(UrlRecord, ParseComposeAndEdit) {
    // scheme|user|password|host|port|path|transport, and " => " the composed text when it differs.
    const std::pair<std::string, std::string> rows[] = {
        {"rtsp://u:p@10.0.0.2:554/live;TCP",
         "rtsp|u|p|10.0.0.2|554|live|;TCP => rtsp://u:p@10.0.0.2:554/live"},
        {"http://[fe80::1]:21/f", "http|-|-|fe80::1|21|f|-"},
        {"http://a%20b:p%21q@h.com/x", "http|a b|p!q|h.com|0|x|- => http://a b:p!q@h.com/x"},
        {"10.0.0.1:8080", "-|-|-|10.0.0.1|8080|-|-"},
        {"http://10.0.0.2/a;tcp", "http|-|-|10.0.0.2|0|a;tcp|-"}, // a transport only in RTSP
        {"rtsp://10.0.0.2/a;x=1", "rtsp|-|-|10.0.0.2|0|a;x=1|-"},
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
    char dst[64], url[64] = "http://u:p@10.0.0.2/x", host[16] = "keep";
    uint32_t port = 99;
    pu::test::checkRows(
        {PU_ROW(uParaUrlRemoveUserAndPasswd("rtsp://u:p@[::1]:554/s;tcp", dst, sizeof(dst)), 0),
         PU_ROW(dst, "rtsp://[::1]:554/s"),
         PU_ROW(uParaUrlRemoveUserAndPasswd("not a url", dst, sizeof(dst)), -1),
         PU_ROW(uParaUrlReplaceUrlPath(url, sizeof(url), "new/path"), 0),
         PU_ROW(url, "http://u:p@10.0.0.2/new/path"),
         PU_ROW(uParaUrlReplaceUrlPath(url, sizeof(url), nullptr), 0),
         PU_ROW(url, "http://u:p@10.0.0.2"),
         PU_ROW(uParaUrlReplaceUrlPath(url, 24, "a-rather-long-path"), 0), // too long: kept
         PU_ROW(url, "http://u:p@10.0.0.2"),
         PU_ROW((uStrParseHostAndPort("http://a-very-long-host.example:8554/x", host, 8, &port),
                 std::string(host) + ":" + std::to_string(port)),
                "a-very-:8554"),
         PU_ROW(uStrIsValidIPOrDomain("10.0.0.1") + uStrIsValidIPOrDomain("[fe80::1]"), 2),
         PU_ROW(uStrIsValidIPOrDomain("cam.example.com"), 1),
         PU_ROW(uStrIsValidIPOrDomain("u@h.com") + uStrIsValidIPOrDomain("h.123"), 0)});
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
    ASSERT_EQ(0, uParaUrlAddBool(list, "f", 2));                    // only 1 is true here...
    ASSERT_EQ(0, uParaUrlAddBoolUnencoded(list, "u", 2));           // ...and any non-zero here
    ASSERT_EQ(0, uParaUrlAddStringUnencoded(list, "a+b", "raw #")); // the stored key is encoded
    EXPECT_EQ(take(uParaUrlStringPtrCreate(list)),
              "a+b=raw #&i=3&l=9000000000&e=&t=TRUE&f=FALSE&u=TRUE");
    EXPECT_EQ(0, uListSize(list)); // consumed
    EXPECT_EQ(-1, uParaUrlAddInt(list, "", 1) + uParaUrlAddString(list, "a", nullptr) + 1);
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
    EXPECT_GT(text.size(), 1000U); // whole pairs only, within 1023 characters
    EXPECT_EQ(text.substr(text.rfind(';') + 1, 3) + text.substr(text.rfind('=')),
              "key=vvvvvvvvvvvvvvvvvvvv");
    ASSERT_EQ(0, uParaUrlAddStringUnencoded(list, "big", std::string(3000, 'x').c_str()));
    EXPECT_EQ(take(uParaUrlStringPtrCreate(list)), ""); // a pair longer than the text is dropped
    uParaUrlUnInit(list);
}

TEST(UrlQuery, ValuesReadFromQueries) {
    const std::string longKey(200, 'k'); // searched for cut, never read beyond
    uList *list = uParaUrlQuery("k+1=v%20w=x&&c=&%zz=%4&b&=3");
    ASSERT_NE(nullptr, list);
    char value[8];
    pu::test::checkRows(
        {PU_ROW(uParaUrlGetInt("x=1&ax=5&a=7", "a", -1), 7),
         PU_ROW(uParaUrlGetInt("http://h/p?a=5&b=6", "b", -1), 6),
         PU_ROW(uParaUrlGetInt("a&b=1", "a", -1), -1),
         PU_ROW(uParaUrlGetInt("ba=5", "a", -1), -1),
         PU_ROW(uParaUrlGetInt("b=a=5", "a", -1), -1),
         PU_ROW(uParaUrlGetInt("a=&b=2", "a", -1), 0),
         PU_ROW(uParaUrlGetInt("a=99999999999", "a", -1), INT_MAX),
         PU_ROW(uParaUrlGetInt(("x=1&" + longKey).c_str(), longKey.c_str(), -1), -1),
         PU_ROW(uParaUrlGetIntUnencoded("x=1;a=3", "a", -1, ';'), 3),
         PU_ROW(uParaUrlGetLong("n=9000000000", "n", -1),
                sizeof(long) == 8 ? 9000000000LL : LONG_MAX),
         PU_ROW(uParaUrlGetBool("on=True", "on", 5) + uParaUrlGetBool("on=TRUEISH", "on", 5), 2),
         PU_ROW(uParaUrlGetBool("on=false", "on", 5), 0),
         PU_ROW(uParaUrlGetBool("on=yes", "on", 5) + uParaUrlGetBool("on=fals", "on", 5), 10),
         PU_ROW(take(uParaUrlGetString("n=a+b%21", "n", nullptr)), "a b!"),
         PU_ROW(take(uParaUrlGetString("n=&m=1", "n", "d")), ""),
         PU_ROW(take(uParaUrlGetString("m=1", "n", "d")), "d"),
         PU_ROW(uParaUrlGetString("m=1", "n", ""), nullptr),
         PU_ROW(take(uParaUrlGetString("a%20b=v", "a b", nullptr)), "v"),
         PU_ROW(uParaQueryValueGet(list, "K 1", value, 3), 0),
         PU_ROW(value, "v "),
         PU_ROW(uParaQueryValueGet(list, "c", value, sizeof(value)), -1), // no value
         PU_ROW(uParaUrlQuery("") == nullptr, true)});
    EXPECT_EQ(
        pairsOf(list),
        (Pairs{
            {"k 1", "v w=x"}, {"c", "(null)"}, {"%zz", "%4"}, {"b", "(null)"}, {"(null)", "3"}}));
    uParaUrlQueryListDestroy(list);
}

} // namespace
