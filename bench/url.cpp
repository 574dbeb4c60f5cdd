// SPDX-License-Identifier: MIT
// URL validation and parsing on a corpus of 50 realistic URLs, beside libcurl's URL interface
// (curl_url_set) and uriparser in the same run:
//   - uParaUrlCheck; the plain check on patterns compiled once (what the cache alone gives);
//     the plain check compiling every pattern on each call;
//   - uStrUrlParse + uStrUrlParaFree and uParaUrlParse + uParaUrlFree against curl_url +
//     curl_url_set + curl_url_cleanup and uriParseSingleUriA + uriFreeUriMembersA.
#include <platform_utils.h>

#include "url/url_patterns.hpp"
#include "support/times_reporter.hpp"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <regex.h>
#include <uriparser/Uri.h>

#include <cstdio>
#include <vector>

namespace {

const std::vector<const char *> &corpus() {
    static const std::vector<const char *> urls = {
        "http://192.168.1.10/",
        "http://192.168.1.10:8080/index.html",
        "https://10.0.0.1/api/v1/status",
        "http://admin:secret@192.168.0.64/ISAPI/System/deviceInfo",
        "rtsp://admin:12345@192.168.1.64:554/Streaming/Channels/101",
        "rtsp://viewer:pass@10.1.2.3:8554/live/ch0",
        "rtsp://172.16.0.20/h264/main",
        "rtsp://user@172.16.0.21:10554/tcp/av0_0",
        "https://example.com/",
        "https://www.example.com/products/cameras?page=2&sort=price",
        "http://cloud.example.net:8080/upload/snapshot.jpg",
        "https://api.example.org/v2/devices/1234/events?since=1700000000&limit=50",
        "http://firmware.example.com/releases/v5.7.3/update.bin",
        "ftp://ftp.example.com/pub/firmware/image.tar.gz",
        "ftp://backup:b4ckup@192.168.10.5:21/archive/2026/11/",
        "tftp://192.168.1.2/boot/uImage",
        "https://user:pw@dav.example.com/remote.php/webdav/records/",
        "http://[fe80::1]/",
        "http://[2001:db8::10]:8080/status",
        "rtsp://admin:admin@[2001:db8:0:1::20]:554/stream1",
        "https://[2001:db8:85a3::8a2e:370:7334]/config?x=1",
        "http://ntp.example.com/time",
        "https://maps.example.com/search?q=coffee&lat=52.52&lon=13.40#results",
        "http://intranet.local/wiki/Main_Page",
        "http://router.lan/cgi-bin/luci/admin/network",
        "https://auth.example.com/oauth2/authorize?client_id=abc&response_type=code",
        "https://cdn.example.net/assets/js/app.min.js?v=20261123",
        "http://10.20.30.40:9000/minio/bucket/object-001",
        "http://192.168.100.200:8000/onvif/device_service",
        "https://status.example.io/incidents/42#update-3",
        "http://localhost:3000/dashboard",
        "http://camera-07.site-b.example.com/snapshot.cgi?chn=1&quality=high",
        "https://push.example.com:8443/notify/device/ABCDEF123456",
        "ldap://ldap.example.com/dc=example,dc=com",
        "rtsp://192.168.2.108:554/cam/realmonitor?channel=1&subtype=0",
        "http://192.168.1.1/login.htm",
        "https://www.example.co.uk/about-us/contact",
        "http://mirror.example.edu/debian/dists/stable/Release",
        "https://hooks.example.com/services/T000/B000/XXXX",
        "http://192.168.0.100:80/",
        "https://10.10.10.10:4443/api/login",
        "http://media.example.tv/hls/live/stream.m3u8",
        "https://a.b.example.com/path/to/resource;v=1?k=v",
        "http://user@files.example.com/share/doc.pdf",
        "http://192.168.1.50:8899/ptz?action=left&speed=5",
        "https://shop.example.com/cart?item=42&qty=3#checkout",
        "rtsp://10.0.0.99:554/onvif1",
        "http://gateway.example.com:8081/metrics",
        "https://sub.domain.example.org:8443/a/b/c/d/e",
        "http://172.31.255.254/health",
    };
    return urls;
}

// The plain check: every pattern tried in order, the all-digits pattern after each host-name
// match; `matches` runs one pattern (by index, 7 being the all-digits one) on the URL.
template <typename Matches> int plainCheck(Matches matches) {
    for (std::size_t i = 0; i < pu::url::kUrlPatterns.size(); ++i) {
        if (matches(i) && (i < 4 || !matches(pu::url::kUrlPatterns.size()))) {
            return 1;
        }
    }
    return 0;
}

const char *patternSource(std::size_t i) {
    return i < pu::url::kUrlPatterns.size() ? pu::url::kUrlPatterns[i] : pu::url::kAllDigitsPattern;
}

// The check as it would run without the cache: every pattern compiled, tried and freed per call.
int checkCompilingPerCall(const char *url) {
    return plainCheck([url](std::size_t i) {
        regex_t preg;
        if (regcomp(&preg, patternSource(i), REG_EXTENDED | REG_NEWLINE) != 0) {
            return false;
        }
        const bool matched = regexec(&preg, url, 0, nullptr, 0) == 0;
        regfree(&preg);
        return matched;
    });
}

// The plain check on patterns compiled once, without the library's shortcuts: what the cache
// alone gives.
int checkWithCachedPatterns(const char *url) {
    static const std::vector<regex_t> patterns = [] {
        std::vector<regex_t> compiled(pu::url::kUrlPatterns.size() + 1);
        for (std::size_t i = 0; i < compiled.size(); ++i) {
            regcomp(&compiled[i], patternSource(i), REG_EXTENDED | REG_NEWLINE);
        }
        return compiled;
    }();
    return plainCheck(
        [url](std::size_t i) { return regexec(&patterns[i], url, 0, nullptr, 0) == 0; });
}

void BM_Check_uParaUrlCheck(benchmark::State &state) {
    for (auto _ : state) {
        for (const char *url : corpus()) {
            benchmark::DoNotOptimize(uParaUrlCheck(url));
        }
    }
}
BENCHMARK(BM_Check_uParaUrlCheck);

void BM_Check_CompilingPerCall(benchmark::State &state) {
    for (auto _ : state) {
        for (const char *url : corpus()) {
            benchmark::DoNotOptimize(checkCompilingPerCall(url));
        }
    }
}
BENCHMARK(BM_Check_CompilingPerCall);

void BM_Check_CachedPatternsOnly(benchmark::State &state) {
    for (auto _ : state) {
        for (const char *url : corpus()) {
            benchmark::DoNotOptimize(checkWithCachedPatterns(url));
        }
    }
}
BENCHMARK(BM_Check_CachedPatternsOnly);

void BM_Parse_uStrUrlParse(benchmark::State &state) {
    for (auto _ : state) {
        for (const char *url : corpus()) {
            UStrUrlPara *rec = nullptr;
            benchmark::DoNotOptimize(uStrUrlParse(url, &rec));
            uStrUrlParaFree(rec);
        }
    }
}
BENCHMARK(BM_Parse_uStrUrlParse);

void BM_Parse_uParaUrlParse(benchmark::State &state) {
    for (auto _ : state) {
        for (const char *url : corpus()) {
            UParaUrlInfo *rec = nullptr;
            benchmark::DoNotOptimize(uParaUrlParse(url, &rec));
            uParaUrlFree(rec);
        }
    }
}
BENCHMARK(BM_Parse_uParaUrlParse);

void BM_Parse_curl(benchmark::State &state) {
    for (auto _ : state) {
        for (const char *url : corpus()) {
            CURLU *handle = curl_url();
            benchmark::DoNotOptimize(
                curl_url_set(handle, CURLUPART_URL, url, CURLU_NON_SUPPORT_SCHEME));
            curl_url_cleanup(handle);
        }
    }
}
BENCHMARK(BM_Parse_curl);

void BM_Parse_uriparser(benchmark::State &state) {
    for (auto _ : state) {
        for (const char *url : corpus()) {
            UriUriA uri;
            const char *errorPos = nullptr;
            benchmark::DoNotOptimize(uriParseSingleUriA(&uri, url, &errorPos));
            uriFreeUriMembersA(&uri);
        }
    }
}
BENCHMARK(BM_Parse_uriparser);

// Our time over the reference's: below 1 we are faster.
void printSummary(const pu::bench::TimesReporter &times) {
    std::printf("\ntime relative to the references (ours / theirs, per corpus pass):\n");
    for (const char *ours :
         {"BM_Check_uParaUrlCheck", "BM_Parse_uStrUrlParse", "BM_Parse_uParaUrlParse"}) {
        std::printf("  %-24s vs curl_url_set: %6.2f   vs uriparser: %6.2f\n", ours + 3,
                    times.ratio(ours, "BM_Parse_curl"), times.ratio(ours, "BM_Parse_uriparser"));
    }
    std::printf("  patterns compiled once instead of per call: %.0f times faster\n",
                times.ratio("BM_Check_CompilingPerCall", "BM_Check_CachedPatternsOnly"));
    std::printf("  uParaUrlCheck's shortcuts on top of the cache: %.1f times faster\n",
                times.ratio("BM_Check_CachedPatternsOnly", "BM_Check_uParaUrlCheck"));
}

} // namespace

int main(int argc, char **argv) {
    int accepted = 0;
    for (const char *url : corpus()) {
        accepted += uParaUrlCheck(url);
        if (checkCompilingPerCall(url) != uParaUrlCheck(url) ||
            checkWithCachedPatterns(url) != uParaUrlCheck(url)) {
            std::printf("cached and per-call checks differ on %s\n", url);
            return 1;
        }
    }
    std::printf("corpus: %zu URLs, %d accepted by uParaUrlCheck\n", corpus().size(), accepted);
    return pu::bench::runBenchmarks(argc, argv, printSummary);
}
