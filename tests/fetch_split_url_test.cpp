// How a feed URL becomes a host name, a port and a path, and where the document starts in an
// answer.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "base/civil_time.h"
#include "base/url.h"
#include "feed/parse_feed.h"
#include "fetch/answer_header.h"
#include "tests/compose_support.h"
#include "tests/fetch_support.h"

namespace {

struct SplitCase {
    const char* url;
    const char* host;
    int port;  // kRefused: SplitUrl refuses the URL
    const char* path;
};

constexpr int kRefused = -1;

const SplitCase kSplitCases[] = {
    // The fragment names a place in the document for a browser: it is never sent.
    {"scheme://host:81/a/b?c=1#d", "host", 81, "/a/b?c=1"},
    {"http://host#top", "host", 80, "/"},
    {"host/feed", "host", 80, "/feed"},
    {"host", "host", 80, "/"},
    {"http://host", "host", 80, "/"},
    {"scheme://host:81", "host", 81, "/"},
    {"scheme://host/a:b", "host", 80, "/a:b"},
    // A port outside 1 to 65535 would wrap onto another one: 83616 reaches 18080.
    {"scheme://host:/x", "", kRefused, ""},
    {"host:0/x", "", kRefused, ""},
    {"host:1/x", "host", 1, "/x"},
    {"host:65535/x", "host", 65535, "/x"},
    {"host:65536/x", "", kRefused, ""},
    {"host:83616/x", "", kRefused, ""},
    {"scheme://host:81x/x", "host", 81, "/x"},
    // User information would have the user's name taken for the host: refused.
    {"http://user:secret@host/x", "", kRefused, ""},
    {"http://user:8080pw@host:99/x", "", kRefused, ""},
    {"http://user@host/x", "", kRefused, ""},
    {"http://host/x?mail=a@b", "host", 80, "/x?mail=a@b"},
    // https is fetched over TLS, by default on port 443, whatever the case of its scheme.
    {"https://host/feed", "host", 443, "/feed"},
    {"HTTPS://host/feed", "host", 443, "/feed"},
    {"http://host/go?to=https://x/", "host", 80, "/go?to=https://x/"},
    {"xhttps://host/feed", "host", 80, "/feed"},
    {"https://host:443/feed", "host", 443, "/feed"},
    // Only the first "://" counts, wherever it is, and the path keeps later ones.
    {"http://host/go?to=http://other/", "host", 80, "/go?to=http://other/"},
    {"a/b://c/d", "c", 80, "/d"},
    // No host at all names no server.
    {"", "", kRefused, ""},
    {"://", "", kRefused, ""},
    // IPv6 addresses are written in brackets; their colons name no port.
    {"http://[::1]:8080/feed", "::1", 8080, "/feed"},
    {"https://[2001:db8::1]/x", "2001:db8::1", 443, "/x"},
    {"http://[::1]", "::1", 80, "/"},
    {"http://[::1/x", "", kRefused, ""},
    {"http://[::1]x/y", "", kRefused, ""},
    {"http://[]/x", "", kRefused, ""},
    {"host:", "", kRefused, ""},
    {"host:-5/x", "", kRefused, ""},
    {"host:99999999999999/x", "", kRefused, ""},
    // Blanks are for the request to encode; other control characters would end its line.
    {"http://host/a b", "host", 80, "/a b"},
    {"http://host/a\r\nX-Evil: 1", "", kRefused, ""},
    {"http://host/\tx", "", kRefused, ""},
    {"http://host/x\x7f", "", kRefused, ""},
};

TEST(FetchSplitUrl, SplitsHostPortAndPathAsTheFetcherSendsThem) {
    for (const SplitCase& row : kSplitCases) {
        SCOPED_TRACE(row.url);
        char host[kUrlCapacity] = "old";
        char path[kUrlCapacity] = "old";
        int port = -1;
        if (row.port == kRefused) {
            EXPECT_EQ(-1, SplitUrl(row.url, host, sizeof host, &port, path, sizeof path));
            continue;
        }
        ASSERT_EQ(0, SplitUrl(row.url, host, sizeof host, &port, path, sizeof path));
        EXPECT_STREQ(row.host, host);
        EXPECT_EQ(row.port, port);
        EXPECT_STREQ(row.path, path);
    }
}

TEST(FetchSplitUrl, FailsWithoutAUrl) {
    char host[kUrlCapacity] = "old";
    char path[kUrlCapacity] = "old";
    int port = -1;
    EXPECT_EQ(-1, SplitUrl(nullptr, host, sizeof host, &port, path, sizeof path));
    EXPECT_STREQ("old", host);
    EXPECT_STREQ("old", path);
    EXPECT_EQ(-1, port);
}

// A URL, host or path that does not fit is refused rather than cut (cut, it names another feed),
// and nothing is written past an output's capacity; the status line is the caller's.
TEST(FetchSplitUrl, RefusesWhatDoesNotFitAndWritesNoStatus) {
    // Guard bytes after each output show that nothing is written past its capacity.
    struct Outputs {
        char host[16];
        char hostGuard[8];
        char path[16];
        char pathGuard[8];
    };
    const struct {
        std::string url;
        int result;
    } cases[] = {
        {"http://h/" + std::string(kUrlCapacity, 'p'), -1},
        {"http://" + std::string(16, 'h') + "/x", -1},  // a host of 16 characters, no room
        {"http://" + std::string(15, 'h') + "/x", 0},
        {"http://h/" + std::string(15, 'p'), -1},  // a path of 16 characters
        {"http://h/" + std::string(14, 'p'), 0},
    };
    for (const auto& c : cases) {
        RecordedStatusLine status;
        Outputs out;
        memset(&out, 'G', sizeof out);
        int port = 0;
        EXPECT_EQ(c.result, SplitUrl(c.url.c_str(), out.host, sizeof out.host, &port, out.path,
                                     sizeof out.path))
            << c.url;
        EXPECT_EQ(std::string(8, 'G'), std::string(out.hostGuard, 8)) << c.url;
        EXPECT_EQ(std::string(8, 'G'), std::string(out.pathGuard, 8)) << c.url;
        EXPECT_TRUE(status.Texts().empty()) << c.url;
    }
}

TEST(FetchDocumentStart, FindsTheDeclarationThenTheRssElementThenAFeedOrRdfElement) {
    struct StartCase {
        const char* answer;
        int offset;  // -1: no document start
    };
    const StartCase cases[] = {
        {"HTTP/1.0 200 OK\r\n\r\n<?xml version=\"1.0\"?><rss/>", 19},
        {"HTTP/1.0 404 Not Found\r\n\r\n<?xml version=\"1.0\"?><error/>", 26},
        {"<rss version=\"2.0\"><!-- <?xml --></rss>", 24},
        {"HTTP/1.0 200 OK\r\n\r\n<rss version=\"2.0\"/>", 19},
        {"X-Note: <rss in a header\r\n\r\n<?xml?>", 28},
        {"X-Note: <rss in a header\r\n\r\nbody", 8},
        {"<?XML version=\"1.0\"?><RSS/>", -1},
        {"HTTP/1.0 302 Found\r\n\r\n<html><body>moved</body></html>", -1},
        // Without either marker, the first feed or RDF element, prefixed or not, begins it.
        {"<feed xmlns=\"http://www.w3.org/2005/Atom\"></feed>", 0},
        {"HTTP/1.0 200 OK\r\n\r\n<feed>", 19},
        {"<html><feeds/><feedburner:info/><a:feed/>", 32},
        {"<rdf:RDF xmlns:rdf=\"x\">", 0},
        {"<!-- x --><RDF/>", 10},
        {"<FEED/><rdf/><feed", -1},
        {"<x:feed\n>", 0},
        {"", -1},
        {"<?xm", -1},
    };
    for (const StartCase& row : cases) {
        SCOPED_TRACE(row.answer);
        const char* start = FindDocumentStart(row.answer);
        if (row.offset < 0) {
            EXPECT_EQ(nullptr, start);
        } else {
            EXPECT_EQ(row.answer + row.offset, start);
        }
    }
    EXPECT_EQ(nullptr, FindDocumentStart(nullptr));
}

TEST(FetchDocumentStart, AnswerWithoutADocumentEndsTheRefreshQuietly) {
    // Neither marker: the reader is never run, so nothing reaches the host; the same answer with
    // a document in it shows what would have.
    FakeComposeHost host;
    RecordedStatusLine status;
    const std::string feed = "<rss><channel><item><title>Moved</title></item></channel></rss>";
    ReadAnswerText(("HTTP/1.0 302 Found\r\n\r\n<html>" + feed.substr(1) + "</html>").c_str(),
                   FakeComposeHost::kFolderId, "http://host/feed");
    ReadAnswerText("", FakeComposeHost::kFolderId, "http://host/feed");
    EXPECT_TRUE(host.appended().empty());
    EXPECT_TRUE(status.Texts().empty());
    ReadAnswerText(("HTTP/1.0 200 OK\r\n\r\n" + feed).c_str(), FakeComposeHost::kFolderId,
                   "http://host/feed");
    EXPECT_EQ(1u, host.appended().size());
}

// The fields of an answer's header, as the downloader reads them.
AnswerHeader HeaderOf(const std::string& answer) {
    AnswerHeader header;
    ParseAnswerHeader(answer.c_str(), &header);
    return header;
}

// Where a redirect leads, every form of Location resolved against the address it came from as
// RFC 3986 resolves a reference.
TEST(FetchRedirect, LocationsAreResolvedAgainstTheAddressTheyCameFrom) {
    const char* const base = "http://host:8080/a/b/feed.xml?x=1";
    const struct {
        const char* status;
        const char* location;
        Redirect redirect;
        const char* next;
    } cases[] = {
        {"301", "http://other/feed", Redirect::kFollow, "http://other/feed"},
        {"302", "https://other/feed#part", Redirect::kFollow, "https://other/feed"},
        {"303", "//other:81/feed", Redirect::kFollow, "http://other:81/feed"},
        {"307", "/new/feed.xml", Redirect::kFollow, "http://host:8080/new/feed.xml"},
        {"308", "?page=2", Redirect::kFollow, "http://host:8080/a/b/feed.xml?page=2"},
        {"301", "other.xml", Redirect::kFollow, "http://host:8080/a/b/other.xml"},
        {"301", "../up.xml#x", Redirect::kFollow, "http://host:8080/a/up.xml"},
        {"301", "./same/../here.xml", Redirect::kFollow, "http://host:8080/a/b/here.xml"},
        {"301", "/../../root.xml", Redirect::kFollow, "http://host:8080/root.xml"},
        {"301", "/feeds/", Redirect::kFollow, "http://host:8080/feeds/"},
        {"301", "#only", Redirect::kFollow, "http://host:8080/a/b/feed.xml?x=1"},
        {"301", "ftp://host/feed", Redirect::kRefused, nullptr},
        {"301", "javascript:alert(1)", Redirect::kRefused, nullptr},
        {"200", "/elsewhere", Redirect::kNone, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        const std::string answer =
            std::string("HTTP/1.1 ") + c.status + " Moved\r\nLocation: " + c.location + "\r\n\r\n";
        char next[kUrlCapacity] = "";
        ASSERT_EQ(FindRedirect(HeaderOf(answer), base, next, sizeof next), c.redirect);
        if (c.next != nullptr) {
            EXPECT_STREQ(next, c.next);
        }
    }
    // A status line with more than one blank, as some servers write it, is read all the same.
    char next[kUrlCapacity] = "";
    EXPECT_EQ(FindRedirect(HeaderOf("HTTP/1.1  302 Found\r\nLocation: /x\r\n\r\n"), base, next,
                           sizeof next),
              Redirect::kFollow);
    EXPECT_STREQ(next, "http://host:8080/x");
    // Never from https to http.
    EXPECT_EQ(FindRedirect(HeaderOf("HTTP/1.1 301 Moved\r\nLocation: http://host/x\r\n\r\n"),
                           "https://host/feed", next, sizeof next),
              Redirect::kRefused);
}

// The reader, the sanitizer, the list of files and the redirects resolve by one rule: RFC 3986's,
// whose own examples (section 5.4) these are.
TEST(FetchRedirect, ReferencesResolveAsRfc3986SaysInItsExamples) {
    const char* const base = "http://a/b/c/d;p?q";
    const struct {
        const char* reference;
        const char* target;
    } cases[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../g", "http://a/g"},
        // The abnormal ones.
        {"../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    for (const auto& c : cases) {
        char out[kUrlCapacity];
        ASSERT_TRUE(ResolveReference(base, c.reference, out, sizeof out, UrlFragment::kKeep))
            << c.reference;
        EXPECT_STREQ(out, c.target) << c.reference;
    }
    // What does not fit is refused, not cut.
    char small[16];
    EXPECT_FALSE(ResolveReference(base, "g/h/i/j/k", small, sizeof small));
}

// An address goes over the wire in ASCII: a host in another script in its IDNA form, the rest
// percent-encoded as UTF-8; an address of ASCII only stays as it is.
TEST(FetchRedirect, AddressesInAnyScriptGoOverTheWireInAscii) {
    const struct {
        const char* url;
        const char* wire;  // null: refused
    } cases[] = {
        {"http://example.com/a%20b?c=d#e", "http://example.com/a%20b?c=d#e"},
        {"http://b\xC3\xBC"
         "cher.example/feed",
         "http://xn--bcher-kva.example/feed"},
        {"https://B\xC3\x9C"
         "CHER.example:8080/",
         "https://xn--bcher-kva.example:8080/"},
        {"http://example.com/\xD0\xBA\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0?q=\xC3\xA4#\xC3\xA4",
         "http://example.com/%D0%BA%D0%BD%D0%B8%D0%B3%D0%B0?q=%C3%A4#%C3%A4"},
        {"http://\xE4\xBE\x8B\xE3\x81\x88.\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88/",
         "http://xn--r8jz45g.xn--zckzah/"},
        {"http://[::1]:8080/\xC3\xA4", "http://[::1]:8080/%C3%A4"},
        {"/relative/\xC3\xA4", "/relative/%C3%A4"},
        {"http://\xFF\xFE.example/", nullptr},
    };
    for (const auto& c : cases) {
        char out[kUrlCapacity];
        const bool wired = AsciiUrl(c.url, out, sizeof out);
        EXPECT_EQ(wired, c.wire != nullptr) << c.url;
        if (wired && c.wire != nullptr) {
            EXPECT_STREQ(out, c.wire) << c.url;
        }
    }
    char small[8];
    EXPECT_FALSE(AsciiUrl("http://example.com/\xC3\xA4", small, sizeof small));
}

TEST(FetchRedirect, RetryAfterIsReadInSecondsOrAsADate) {
    const long long now = CivilSeconds(2015, 10, 21, 7, 0, 0);
    const struct {
        const char* value;
        long long seconds;
    } cases[] = {
        {"120", 120},
        {"0", 0},
        {"Wed, 21 Oct 2015 07:28:00 GMT", 28 * 60},
        {"Wed, 21 Oct 2015 06:00:00 GMT", 0},  // passed already
        {"Thu, 22 Oct 2015 07:00:00 GMT", 24 * 3600},
        {"soon", -1},
        {"Wed, 21 Foo 2015 07:28:00 GMT", -1},
        {"Wed, 32 Oct 2015 07:28:00 GMT", -1},
        // Read by the feeds' date reader: a zone of its own, asctime.
        {"Wed, 21 Oct 2015 08:28:00 +0100", 28 * 60},
        {"Wed Oct 21 07:30:00 2015", 30 * 60},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RetryAfterSeconds(c.value, now), c.seconds) << c.value;
    }
}

}  // namespace
