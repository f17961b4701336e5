// A refresh from end to end inside the test program: a refresh queued (in the tests' pool, with
// the limits a test sets, or in the plug-in's through StartFeedUpdate) against a loopback server,
// the real download, reader and composer, and messages ending in a stand-in store that the tests
// put in place of the host's append.
//
// Before each test the reader and the composer are run on a tiny feed: when they deliver nothing
// there, the fault is theirs, and the test fails at once instead of on a puzzling count.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

#include "feed/parse_feed.h"
#include "refresh/feed_update.h"
#include "refresh/health.h"
#include "refresh/hints.h"
#include "refresh/refresh.h"
#include "base/module.h"
#include "base/login_file.h"
#include "base/settings_file.h"
#include "base/text.h"
#include "platform/codepage.h"
#include "platform/digests.h"
#include "platform/files.h"
#include "platform/secure_channel.h"
#include "tests/fetch_support.h"
#include "tests/loopback_server.h"
#include "tests/support.h"

namespace {

struct StoredMessage {
    std::string folderId;
    std::string text;
};

std::mutex g_storeLock;
std::vector<StoredMessage> g_store;
std::string g_dataFolder;
// How many more messages the store takes before its disk is full; negative: no end.
int g_storeRoom = -1;

const char* QF_CALL FakeGetDataFolder() {
    return g_dataFolder.c_str();
}

const char* QF_CALL FakeGetFolderDisplayName(const char* folderId) {
    thread_local std::string name;
    name = folderId ? folderId : "";
    return name.c_str();
}

int QF_CALL FakeAppendMessage(const char* folderId, const char* message) {
    std::lock_guard<std::mutex> hold(g_storeLock);
    if (g_storeRoom == 0) {
        SayDiskFull();  // as a host on a full disk leaves it
        return 0;
    }
    g_storeRoom -= g_storeRoom > 0 ? 1 : 0;
    g_store.push_back({folderId ? folderId : "", message ? message : ""});
    return 1;
}

void QF_CALL IgnoreStatus(HWND, const char*) {}

std::vector<StoredMessage> StoredMessages() {
    std::lock_guard<std::mutex> hold(g_storeLock);
    return g_store;
}

// Forgets the stored messages, and the items the folder's record has seen, so that the next
// refresh of the same feed lands again.
void ClearStore() {
    std::lock_guard<std::mutex> hold(g_storeLock);
    g_store.clear();
    // How the folder fared is forgotten too: each refresh tells only of itself.
    if (SettingsFilePath[0] != '\0') {
        static_cast<void>(DeleteSetting(kHealthSection, "Feeds"));
    }
    if (!g_dataFolder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(g_dataFolder) / "pxQuillfeed.seen",
                                    ignored);
    }
}

// The message's subject: what follows "Subject:" up to the line end, without leading blanks.
std::string SubjectOf(const std::string& message) {
    size_t at = message.find("Subject:");
    if (at == std::string::npos) {
        return "<no subject>";
    }
    at += 8;
    while (at < message.size() && message[at] == ' ') {
        ++at;
    }
    return message.substr(at, message.find_first_of("\r\n", at) - at);
}

std::vector<std::string> Subjects() {
    std::vector<std::string> subjects;
    for (const StoredMessage& message : StoredMessages()) {
        subjects.push_back(SubjectOf(message.text));
    }
    return subjects;
}

std::atomic<int> g_probeItems{0};

int CountProbeItem(const FeedItem*, void*) {
    ++g_probeItems;
    return 0;
}

// Whether the reader hands out items and the composer appends them; see the top of the file.
bool ReaderAndComposerDeliver() {
    g_probeItems = 0;
    ParseFeed(
        "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Probe</title>"
        "<item><title>Probe item</title></item></channel></rss>",
        CountProbeItem, nullptr, nullptr);
    if (g_probeItems == 0) {
        return false;
    }
    std::unique_ptr<FeedItem> item(new FeedItem());
    EXPECT_TRUE(CopyText(item->title, sizeof item->title, "Probe item"));
    EXPECT_TRUE(CopyText(item->channelTitle, sizeof item->channelTitle, "Probe"));
    std::unique_ptr<Refresh> probe = MakeRefresh("http://probe.invalid/", "Probe");
    ReadFolder(probe.get());
    TakeItem(probe.get(), *item);
    bool appended = !StoredMessages().empty();
    ClearStore();
    return appended;
}

const char kRss2[] =
    "HTTP/1.0 200 OK\r\nContent-Type: application/rss+xml\r\n\r\n"
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<rss version=\"2.0\"><channel><title>Loopback News</title>"
    "<item><title>First story</title><link>http://example.invalid/1</link>"
    "<description>The first one.</description>"
    "<pubDate>Tue, 08 Dec 2026 10:00:00 GMT</pubDate></item>"
    "<item><title>Second story</title><link>http://example.invalid/2</link>"
    "<description>The second one.</description></item>"
    "</channel></rss>";

// `data` compressed: a gzip stream (window bits 31), a zlib one (15) or raw deflate (-15).
std::string Compressed(const std::string& data, int windowBits) {
    z_stream stream;
    memset(&stream, 0, sizeof stream);
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The body of kRss2, under a header that says how it is encoded.
// `drop` bytes of the compressed data are left off its end.
std::string EncodedRss2(const char* coding, int windowBits, size_t drop = 0) {
    const std::string body = strstr(kRss2, "\r\n\r\n") + 4;
    const std::string data = Compressed(body, windowBits);
    return std::string("HTTP/1.1 200 OK\r\nContent-Encoding: ") + coding + "\r\n\r\n" +
           data.substr(0, data.size() - drop);
}

// kRss2 with its first item's text grown to `size` bytes: a feed larger than answers once were.
std::string LargeRss2(size_t size) {
    std::string answer = kRss2;
    answer.replace(answer.find("The first one."), 14, std::string(size, 'w'));
    return answer;
}

const char kAtom[] =
    "HTTP/1.0 200 OK\r\n\r\n<?xml version=\"1.0\"?>"
    "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>Loopback Atom</title>"
    "<entry><title>Atom one</title><link href=\"http://example.invalid/a1\"/>"
    "<updated>2026-12-08T10:00:00Z</updated><summary>One.</summary></entry>"
    "<entry><title>Atom two</title><summary>Two.</summary></entry></feed>";

class FetchEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        saved_ = g_hostApi;
        EXPECT_TRUE(CopyText(savedSettings_, sizeof savedSettings_, SettingsFilePath));
        scratch_ = std::filesystem::temp_directory_path() /
                   ("quillfeed-fetch-" +
                    std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(scratch_ / "Feeds");
        std::ofstream(scratch_ / "Feeds" / "Folder.idx", std::ios::binary)
            << "Pellix folder index 1\r\n";
        g_dataFolder = scratch_.string();
        EXPECT_TRUE(CopyText(SettingsFilePath, sizeof SettingsFilePath,
                             (scratch_ / "pxQuillfeed.ini").string().c_str()));
        g_hostApi.PXA_GetDataFolder = FakeGetDataFolder;
        g_hostApi.PXA_GetFolderDisplayName = FakeGetFolderDisplayName;
        g_hostApi.PXA_AppendMessage = FakeAppendMessage;
        g_hostApi.PXA_SetMessageText = IgnoreStatus;
        ClearStore();
        ASSERT_TRUE(ReaderAndComposerDeliver())
            << "the feed reader or the message composer delivers nothing";
    }

    void TearDown() override {
        EXPECT_TRUE(WaitForFetchWorkers(kWorkerPatienceSeconds));
        g_storeRoom = -1;
        TestRefreshNow() = 0;
        g_hostApi = saved_;
        EXPECT_TRUE(CopyText(SettingsFilePath, sizeof SettingsFilePath, savedSettings_));
        ClearStore();
        std::error_code ignored;
        std::filesystem::remove_all(scratch_, ignored);
    }

    // One refresh of folder "Feeds" through the tests' pool, waited for.
    bool Refresh(const LoopbackServer& server) { return Refresh(server.Url("/feed.xml")); }
    bool Refresh(const std::string& url) { return FetchAndWait(url, "Feeds", nullptr); }

    // The last text of the status line: how the refresh went.
    static std::string Outcome(const RecordedStatusLine& status) {
        std::vector<std::string> texts = status.Texts();
        return texts.empty() ? std::string() : texts.back();
    }

    HostApi saved_;
    char savedSettings_[kSettingsPathCapacity];
    std::filesystem::path scratch_;
};

TEST_F(FetchEndToEnd, FeedsInTheAnswerEndAsMessagesOfTheFolder) {
    struct FeedCase {
        const char* name;
        std::string answer;
        std::vector<std::string> subjects;
        const char* outcome;  // the status line at the end
    };
    const FeedCase cases[] = {
        {"RSS 2.0", kRss2, {"First story", "Second story"}, "Feeds: 2 new messages"},
        {"Atom with a declaration", kAtom, {"Atom one", "Atom two"}, "Feeds: 2 new messages"},
        // The status code decides, whatever the body holds: an error page of XML is no feed.
        {"error status whose body is a feed",
         std::string("HTTP/1.0 404 Not Found\r\n") + (strstr(kRss2, "\r\n\r\n") + 2),
         {},
         "Feeds: the feed was not found (404)"},
        {"a 503 page of XHTML",
         "HTTP/1.1 503 Busy\r\n\r\n<?xml version=\"1.0\"?><html><body>Busy</body></html>",
         {},
         "Feeds: the server failed (503)"},
        {"gone",
         "HTTP/1.1 410 Gone\r\n\r\n",
         {"This feed is gone"},
         "Feeds: the feed is gone (410); no more automatic refreshes"},
        {"asked too often",
         "HTTP/1.1 429 Too Many\r\n\r\n",
         {},
         "Feeds: asked too often, the server says (429); held 60 min"},
        {"no change", "HTTP/1.1 304 Not Modified\r\n\r\n", {}, "Feeds: no change"},
        // A site's check for a browser is said as such, by its header or by its page.
        {"a bot check said in the header",
         "HTTP/1.1 403 Forbidden\r\ncf-mitigated: challenge\r\n\r\n<html>x</html>",
         {},
         "Feeds: the site asks for a browser check (403)"},
        {"a bot check's page",
         "HTTP/1.1 503 Busy\r\n\r\n<html><head><title>Just a moment...</title></head></html>",
         {},
         "Feeds: the site asks for a browser check (503)"},
        {"a plain refusal",
         "HTTP/1.1 403 Forbidden\r\n\r\n<html>No</html>",
         {},
         "Feeds: the server refused the feed (403)"},
        // A header that looks like a document's start is no part of the body.
        {"a Link header before Atom without a declaration",
         std::string("HTTP/1.1 200 OK\r\nLink: <feed/atom>; rel=\"x\"\r\n\r\n") +
             strstr(kAtom, "<feed"),
         {"Atom one", "Atom two"},
         "Feeds: 2 new messages"},
        {"RSS without a declaration",
         "HTTP/1.0 200 OK\r\n\r\n<rss version=\"0.91\"><channel><title>Old</title>"
         "<item><title>Plain item</title></item></channel></rss>",
         {"Plain item"},
         "Feeds: 1 new message"},
        {"a feed without items",
         "HTTP/1.0 200 OK\r\n\r\n<rss><channel/></rss>",
         {},
         "Feeds: nothing new"},
        {"HTML error page",
         "HTTP/1.0 500 Oops\r\n\r\n<html><body>Down</body></html>",
         {},
         "Feeds: the server failed (500)"},
        {"a redirect without a location",
         "HTTP/1.0 302 Found\r\n\r\n<html><body>Moved</body></html>",
         {},
         "Feeds: moved without a new address"},
        {"a page that names no feed",
         "HTTP/1.0 200 OK\r\n\r\n<html><body>Hello</body></html>",
         {},
         "Feeds: the page names no feed"},
        {"an answer that is neither feed nor page",
         "HTTP/1.0 200 OK\r\n\r\nHello",
         {},
         "Feeds: not a feed"},
        {"JSON Feed",
         "HTTP/1.1 200 OK\r\nContent-Type: application/feed+json\r\n\r\n"
         "{\"version\":\"https://jsonfeed.org/version/1.1\",\"title\":\"J\",\"items\":["
         "{\"id\":\"1\",\"title\":\"JSON one\",\"content_text\":\"a\"},"
         "{\"id\":\"2\",\"title\":\"JSON two\",\"content_html\":\"<p>b</p>\"}]}",
         {"JSON one", "JSON two"},
         "Feeds: 2 new messages"},
        {"JSON Feed cut in the middle",
         "HTTP/1.1 200 OK\r\n\r\n{\"items\":[{\"id\":\"1\",\"title\":\"JSON one\"},{\"id\":\"2\","
         "\"title\":\"JSON tw",
         {"JSON one"},
         "Feeds: the feed ended before its end"},
        {"Atom without a declaration",
         strstr(kAtom, "<feed"),
         {"Atom one", "Atom two"},
         "Feeds: 2 new messages"},
        // Compressed answers are inflated, whichever wrapper the data has; one whose data is cut
        // keeps what arrived and says so.
        {"gzip", EncodedRss2("gzip", 31), {"First story", "Second story"}, "Feeds: 2 new messages"},
        {"x-gzip",
         EncodedRss2("x-gzip", 31),
         {"First story", "Second story"},
         "Feeds: 2 new messages"},
        {"deflate",
         EncodedRss2("deflate", 15),
         {"First story", "Second story"},
         "Feeds: 2 new messages"},
        {"raw deflate",
         EncodedRss2("Deflate", -15),
         {"First story", "Second story"},
         "Feeds: 2 new messages"},
        {"gzip cut short",
         EncodedRss2("gzip", 31, 14),
         {"First story", "Second story"},
         "Feeds: connection cut"},
        {"gzip that is none",
         "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n<rss><channel/></rss>",
         {},
         "Feeds: the feed's compressed data is broken"},
        {"an unknown coding",
         "HTTP/1.1 200 OK\r\nContent-Encoding: br\r\n\r\n\x1b\x00",
         {},
         "Feeds: the feed came compressed in an unknown way"},
        // Feeds of any size up to the ceiling (here 1 MB) arrive whole; beyond it, said.
        {"a feed of 900 KB",
         LargeRss2(900 * 1024),
         {"First story", "Second story"},
         "Feeds: 2 new messages"},
        {"an answer past the ceiling",
         "<rss><channel>" + std::string(1024 * 1024, ' '),
         {},
         "Feeds: the feed is larger than 1 MB"},
        {"a body that inflates past the ceiling",
         "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n" +
             Compressed("<rss><channel>" + std::string(2 * 1024 * 1024, ' '), 31),
         {},
         "Feeds: the feed is larger than 1 MB"},
    };
    FetchAnswerCeiling ceiling(1024 * 1024);
    for (const FeedCase& row : cases) {
        SCOPED_TRACE(row.name);
        ClearStore();
        LoopbackServer server({Send(row.answer)});
        RecordedStatusLine status;
        ASSERT_TRUE(Refresh(server));
        EXPECT_EQ(row.subjects, Subjects());
        EXPECT_EQ(row.outcome, Outcome(status));
        for (const StoredMessage& message : StoredMessages()) {
            EXPECT_EQ("Feeds", message.folderId);
        }
    }
}

// What a server asks of the next refreshes is kept for the triggers: a feed gone is not fetched
// again automatically while its address stays, and one asked too often waits as long as it says.
TEST_F(FetchEndToEnd, AServerThatSaysGoneOrWaitIsHeard) {
    // Gone: kept for the triggers, and said in the folder once, however often it is asked.
    LoopbackServer gone({Send("HTTP/1.1 410 Gone\r\n\r\n")}, 2);
    ASSERT_TRUE(Refresh(gone));
    ASSERT_TRUE(Refresh(gone));
    char value[kUrlCapacity];
    ReadSetting(kGoneSection, "Feeds", value, sizeof value);
    EXPECT_EQ(std::string(value), gone.Url("/feed.xml"));
    EXPECT_TRUE(IsRefreshHeld("Feeds", gone.Url("/feed.xml").c_str(), 1));
    EXPECT_FALSE(IsRefreshHeld("Feeds", "http://elsewhere.example/feed", 1));
    EXPECT_EQ(Subjects(), std::vector<std::string>{"This feed is gone"});

    // Asked too often: every folder of the host waits as long as it says, or an hour.
    const struct {
        const char* answer;
        const char* outcome;
        unsigned held;
    } cases[] = {
        {"HTTP/1.1 429 Too Many\r\nRetry-After: 600\r\n\r\n",
         "Feeds: asked too often, the server says (429); held 10 min", 600},
        {"HTTP/1.1 429 Too Many\r\n\r\n",
         "Feeds: asked too often, the server says (429); held 60 min", 3600},
        {"HTTP/1.1 503 Busy\r\nRetry-After: 120\r\n\r\n",
         "Feeds: the server failed (503); held 2 min", 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        ASSERT_TRUE(DeleteSetting(kHostHoldsSection, "127.0.0.1"));
        LoopbackServer busy({Send(c.answer)});
        RecordedStatusLine status;
        const unsigned before = static_cast<unsigned>(time(nullptr));
        ASSERT_TRUE(Refresh(busy));
        EXPECT_EQ(c.outcome, Outcome(status));
        const unsigned until = ReadSettingUnsigned(kHostHoldsSection, "127.0.0.1");
        EXPECT_GE(until, before + c.held);
        EXPECT_LE(until, before + c.held + 60);
        for (const char* folder : {"Feeds", "Other"}) {
            EXPECT_TRUE(IsRefreshHeld(folder, busy.Url("/other.xml").c_str(), before + 60));
            EXPECT_FALSE(IsRefreshHeld(folder, busy.Url("/feed.xml").c_str(), until));
        }
        EXPECT_FALSE(IsRefreshHeld("Other", "http://elsewhere.example/", before + 60));
    }
}

// A second refresh of an unchanged feed asks only whether it changed: the server answers 304 and
// nothing is transferred or appended. The validators belong to the address that gave them.
TEST_F(FetchEndToEnd, AnUnchangedFeedIsAskedForOnlyIfItChanged) {
    const std::string validated =
        std::string(
            "HTTP/1.1 200 OK\r\nETag: \"v1\"\r\nLast-Modified: Tue, 08 Dec 2026 10:00:00 "
            "GMT\r\n") +
        (strstr(kRss2, "\r\n\r\n") + 2);
    LoopbackServer server(LoopbackServer::Scripts{{Send(validated)},
                                                  {Send("HTTP/1.1 304 Not Modified\r\n\r\n")},
                                                  {Send(kRss2)},
                                                  {Send(kRss2)}},
                          4);
    RecordedStatusLine status;
    ASSERT_TRUE(Refresh(server));
    EXPECT_EQ("Feeds: 2 new messages", Outcome(status));
    ASSERT_TRUE(Refresh(server));
    EXPECT_EQ("Feeds: no change", Outcome(status));
    EXPECT_EQ(2u, Subjects().size());
    // An answer without validators forgets them; another address never had them.
    ASSERT_TRUE(Refresh(server));
    ASSERT_TRUE(Refresh(server.Url("/other.xml")));
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(4u, requests.size());
    const char* conditions[] = {"If-None-Match: \"v1\"\r\n",
                                "If-Modified-Since: Tue, 08 Dec 2026 10:00:00 GMT\r\n"};
    for (const char* condition : conditions) {
        EXPECT_EQ(requests[0].find(condition), std::string::npos) << condition;
        EXPECT_NE(requests[1].find(condition), std::string::npos) << condition;
        EXPECT_NE(requests[2].find(condition), std::string::npos) << condition;
        EXPECT_EQ(requests[3].find("If-"), std::string::npos) << condition;
    }
    char kept[kUrlCapacity];
    EXPECT_EQ(ReadSetting(kETagSection, "Feeds", kept, sizeof kept), 0u);
}

// A feed on an IPv6 address: the literal in brackets, the Host header as the URL writes it.
TEST_F(FetchEndToEnd, AFeedOnAnIpv6AddressIsReached) {
    LoopbackServer server(LoopbackServer::Scripts{{Send(kRss2)}}, 1, true);
    ASSERT_TRUE(server.Listening()) << "this machine has no IPv6 loopback (::1)";
    RecordedStatusLine status;
    ASSERT_TRUE(Refresh(server));
    EXPECT_EQ("Feeds: 2 new messages", Outcome(status));
    ASSERT_EQ(1u, server.Requests().size());
    EXPECT_NE(
        server.Requests()[0].find("\r\nHost: [::1]:" + std::to_string(server.Port()) + "\r\n"),
        std::string::npos);
}

// A server that trickles its TLS handshake, a byte at a time well inside the receive time limit,
// holds the refresh no longer than the download's deadline.
TEST_F(FetchEndToEnd, ATrickledTlsHandshakeEndsAtTheDeadline) {
    // A handshake record that promises 16 KB, then a byte every 100 ms for a minute.
    std::vector<ServerStep> trickle = {Send(std::string("\x16\x03\x03\x40\x00", 5))};
    for (int i = 0; i < 600; ++i) {
        trickle.push_back(Pause(100));
        trickle.push_back(Send("x"));
    }
    LoopbackServer server(trickle);
    ASSERT_TRUE(server.Listening());
    FetchDeadline deadline(1500);
    RecordedStatusLine status;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(Refresh("https://127.0.0.1:" + std::to_string(server.Port()) + "/feed.xml"));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ("Feeds: no answer in time", Outcome(status));
    // Well before the trickle would end; generous for a loaded machine.
    EXPECT_LT(took, std::chrono::seconds(30 * TimeScale()));
}

TEST_F(FetchEndToEnd, ARefreshThatBringsNothingSaysWhyOnTheStatusLine) {
    // Already listed: nothing new.
    std::ofstream(scratch_ / "Feeds" / "Folder.idx", std::ios::binary)
        << "Pellix folder index 1\r\n1\x01"
           "d\x01"
           "s\x01"
           "First story\r\n2\x01"
           "d\x01"
           "s\x01"
        << "Second story\r\n";
    LoopbackServer listed({Send(kRss2)});
    RefusingPort refusing;
    LoopbackServer silent({WaitForRelease()});
    FetchTimeLimit limit(500);
    const struct {
        const char* name;
        std::string url;
        const char* outcome;
    } cases[] = {
        {"every item listed", listed.Url("/feed.xml"), "Feeds: nothing new"},
        {"no such host", "http://quillfeed-no-such-host.invalid/feed.xml", "Feeds: host not found"},
        {"nobody listening", "http://127.0.0.1:" + std::to_string(refusing.Port()) + "/feed",
         "Feeds: cannot connect"},
        {"a silent server", silent.Url("/feed.xml"), "Feeds: no answer in time"},
        {"a port outside 1 to 65535", "http://127.0.0.1:70000/feed",
         "Feeds: the feed address is not valid"},
        {"a login before the host that cannot be read", "http://us%ZZer:secret@127.0.0.1:1/feed",
         "Feeds: the login in the address cannot be read"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ClearStore();
        RecordedStatusLine status;
        ASSERT_TRUE(Refresh(row.url));
        EXPECT_TRUE(StoredMessages().empty());
        EXPECT_EQ(row.outcome, Outcome(status));
    }
    silent.Release();
}

TEST_F(FetchEndToEnd, HttpsFeedsComeOverTlsFromServersWhoseCertificatesHold) {
    LoopbackServer server({Send(kRss2)}, 16);
    auto capitals = [](std::string url) { return "HTTPS" + url.substr(5); };
    auto byAddress = [](std::string url) {
        return url.replace(url.find("localhost"), strlen("localhost"), "127.0.0.1");
    };
    const std::vector<std::string> both = {"First story", "Second story"};
    const struct {
        const char* name;
        std::string url;
        std::vector<std::string> subjects;
        const char* outcome;
    } cases[] = {
        {"a trusted certificate for the host", server.SecureUrl("good", "/feed.xml"), both,
         "Feeds: 2 new messages"},
        {"the scheme in capitals", capitals(server.SecureUrl("good", "/feed.xml")), both,
         "Feeds: 2 new messages"},
        {"the host by its address", byAddress(server.SecureUrl("good", "/feed.xml")), both,
         "Feeds: 2 new messages"},
        // The server shows the right certificate only to a client that names the host.
        {"name-based virtual hosting", server.SecureUrl("sni", "/feed.xml"), both,
         "Feeds: 2 new messages"},
        {"a certificate not yet valid",
         server.SecureUrl("notyet", "/feed.xml"),
         {},
         "Feeds: certificate not yet valid"},
        {"an expired certificate",
         server.SecureUrl("expired", "/feed.xml"),
         {},
         "Feeds: certificate expired"},
        {"a certificate for another name",
         server.SecureUrl("wrongname", "/feed.xml"),
         {},
         "Feeds: certificate is for another site"},
        {"a certificate of a CA nobody trusts",
         server.SecureUrl("untrusted", "/feed.xml"),
         {},
         "Feeds: certificate not trusted"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ClearStore();
        RecordedStatusLine status;
        ASSERT_TRUE(Refresh(row.url));
        EXPECT_EQ(row.subjects, Subjects());
        EXPECT_EQ(row.outcome, Outcome(status));
    }
    // How the platform set TLS up, for the record of the run.
    RecordProperty("tls", SecureChannelKind());
    printf("TLS through %s\n", SecureChannelKind());
    // The request reaches the server as it was sent, path and host name and all; the front's port
    // is not 443, so the Host header names it.
    ASSERT_FALSE(server.Requests().empty());
    EXPECT_EQ(0u, server.Requests()[0].find("GET /feed.xml HTTP/1.1\r\nHost: localhost:" +
                                            std::to_string(TlsFrontPort("good")) + "\r\n"))
        << server.Requests()[0];
}

// Whether the Windows build runs under Wine (its ntdll says so), where the platform's TLS is
// Wine's own.
bool UnderWine() {
#ifdef _WIN32
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

// A server that speaks nothing older than TLS 1.3 is reached: natively through OpenSSL, on
// Windows 10 1809 and later through Schannel with SCH_CREDENTIALS.
TEST_F(FetchEndToEnd, AServerOfTls13OnlyIsReached) {
    LoopbackServer server({Send(kRss2)});
    ASSERT_TRUE(server.Listening());
    RecordedStatusLine status;
    ASSERT_TRUE(Refresh(server.SecureUrl("tls13", "/feed.xml")));
    if (UnderWine() && Outcome(status) == "Feeds: secure connection failed") {
        // Wine's Schannel takes SCH_CREDENTIALS but offers TLS 1.2 at most (docs/wine.md).
        GTEST_SKIP() << "Wine's Schannel offers no TLS 1.3 (" << SecureChannelKind() << ")";
    }
    EXPECT_EQ("Feeds: 2 new messages", Outcome(status));
    EXPECT_EQ(2u, Subjects().size());
}

TEST_F(FetchEndToEnd, AnHttpsUrlNeverSpeaksPlainText) {
    // A plain server where TLS was asked for: the handshake gets no answer, and no request line
    // is ever sent in its place.
    FetchTimeLimit limit(500);
    LoopbackServer server({Send(kRss2)});
    std::string url = server.Url("/feed.xml");
    url.replace(0, 4, "https");
    RecordedStatusLine status;
    ASSERT_TRUE(Refresh(url));
    EXPECT_TRUE(StoredMessages().empty());
    for (const std::string& request : server.Requests()) {
        EXPECT_EQ(std::string::npos, request.find("GET /feed.xml")) << request;
    }
    EXPECT_NE(Outcome(status).find("Feeds: "), std::string::npos);
    EXPECT_TRUE(StoredMessages().empty());
}

TEST_F(FetchEndToEnd, ACutOrSilentTlsStreamEndsLikeAPlainOne) {
    std::string answer = kRss2;
    std::string cut = answer.substr(0, answer.find("<item><title>Second") + 16);
    FetchTimeLimit limit(500);
    LoopbackServer cutting({Send(cut), Pause(50), Reset()});
    ASSERT_TRUE(Refresh(cutting.SecureUrl("good", "/feed.xml")));
    EXPECT_EQ(std::vector<std::string>{"First story"}, Subjects());

    ClearStore();
    LoopbackServer silent({WaitForRelease()});
    RecordedStatusLine status;
    ASSERT_TRUE(Refresh(silent.SecureUrl("good", "/feed.xml")));
    silent.Release();
    EXPECT_TRUE(Subjects().empty());
    EXPECT_EQ("Feeds: no answer in time", Outcome(status));
}

TEST_F(FetchEndToEnd, RedirectsAreFollowedFiveTimesAtMostAndNeverFromHttpsToHttp) {
    auto moved = [](const std::string& location, const char* status = "301 Moved Permanently") {
        return Send(std::string("HTTP/1.1 ") + status +
                    "\r\nContent-Length: 0\r\nlocation:  " + location + " \r\n\r\n");
    };
    const std::vector<std::string> both = {"First story", "Second story"};
    LoopbackServer secure({Send(kRss2)});
    LoopbackServer toHttps({moved(secure.SecureUrl("good", "/feed.xml"))});
    LoopbackServer relative(
        LoopbackServer::Scripts{{moved("next.xml", "302 Found")}, {Send(kRss2)}}, 2);
    LoopbackServer absolutePath(
        LoopbackServer::Scripts{{moved("/elsewhere/feed.xml", "307 Temporary Redirect")},
                                {Send(kRss2)}},
        2);
    LoopbackServer loop({moved("/again", "302 Found")}, 8);
    LoopbackServer plain({Send(kRss2)});
    LoopbackServer downgrade({moved(plain.Url("/feed.xml"), "308 Permanent Redirect")});
    const struct {
        const char* name;
        std::string url;
        std::vector<std::string> subjects;
        const char* outcome;
        size_t fetched;  // URLs fetched, each shown on the status line
        const LoopbackServer* server;
        std::vector<std::string> requestLines;  // what `server` was asked, in order
    } cases[] = {
        {"from http to https",
         toHttps.Url("/feed.xml"),
         both,
         "Feeds: 2 new messages",
         2,
         &secure,
         {"GET /feed.xml HTTP/1.1"}},
        {"a path relative to the URL",
         relative.Url("/dir/feed.xml?x=1"),
         both,
         "Feeds: 2 new messages",
         2,
         &relative,
         {"GET /dir/feed.xml?x=1 HTTP/1.1", "GET /dir/next.xml HTTP/1.1"}},
        {"a path from the server's root",
         absolutePath.Url("/feed.xml"),
         both,
         "Feeds: 2 new messages",
         2,
         &absolutePath,
         {"GET /feed.xml HTTP/1.1", "GET /elsewhere/feed.xml HTTP/1.1"}},
        {"a loop ends after five redirects",
         loop.Url("/feed.xml"),
         {},
         "Feeds: too many redirects",
         6,
         &loop,
         {"GET /feed.xml HTTP/1.1", "GET /again HTTP/1.1", "GET /again HTTP/1.1",
          "GET /again HTTP/1.1", "GET /again HTTP/1.1", "GET /again HTTP/1.1"}},
        {"from https to http",
         downgrade.SecureUrl("good", "/feed.xml"),
         {},
         "Feeds: redirect refused",
         1,
         &plain,
         {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ClearStore();
        RecordedStatusLine status;
        ASSERT_TRUE(Refresh(row.url));
        EXPECT_EQ(row.subjects, Subjects());
        EXPECT_EQ(row.outcome, Outcome(status));
        std::vector<std::string> lines;
        for (const std::string& request : row.server->Requests()) {
            lines.push_back(request.substr(0, request.find("\r\n")));
        }
        EXPECT_EQ(row.requestLines, lines);
        // The status line names every URL fetched.
        std::vector<std::string> texts = status.Texts();
        ASSERT_EQ(row.fetched + 1, texts.size());
        for (size_t i = 0; i < row.fetched; ++i) {
            EXPECT_EQ(0u, texts[i].find("RSS:http")) << texts[i];
        }
    }
}

// An answer is whole when the server says so: its chunks end, or as many bytes as its
// Content-Length arrived, or (with neither) the server closed it. One that ends before is a
// refresh said cut; the items that arrived before stay, and the next refresh completes the folder.
TEST_F(FetchEndToEnd, AnAnswerCutShortIsSaidAndKeepsTheItemsBeforeTheCut) {
    const std::string body = strstr(kRss2, "\r\n\r\n") + 4;
    // Cut inside the second item's title: the first item's end tag is followed by more bytes, as
    // in a real cut (the reader under Wine drops an end tag that is the very last byte).
    const std::string part = body.substr(0, body.find("<item><title>Second") + 16);
    // The body in chunks of 100 bytes, as an HTTP/1.1 server or proxy sends it.
    auto chunked = [](const std::string& text, bool last) {
        std::string out;
        for (size_t at = 0; at < text.size(); at += 100) {
            const std::string piece = text.substr(at, 100);
            char size[16];
            snprintf(size, sizeof size, "%x", static_cast<unsigned>(piece.size()));
            out += std::string(size) + "\r\n" + piece + "\r\n";
        }
        return out + (last ? "0\r\n\r\n" : "");
    };
    const std::vector<std::string> first = {"First story"};
    const std::vector<std::string> both = {"First story", "Second story"};
    const struct {
        const char* name;
        std::vector<ServerStep> script;
        std::vector<std::string> subjects;
        const char* outcome;
    } cases[] = {
        {"reset after part",
         {Send("HTTP/1.0 200 OK\r\n\r\n" + part), Pause(50), Reset()},
         first,
         "Feeds: connection cut"},
        {"shorter than its length",
         {Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
               part)},
         first,
         "Feeds: connection cut"},
        // The framing says whole, the document stops short: said, the items before it kept.
        {"as long as its length, the document short of its end",
         {Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(part.size()) + "\r\n\r\n" +
               part)},
         first,
         "Feeds: the feed ended before its end"},
        {"as long as its length",
         {Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
               body + "trailing")},
         both,
         "Feeds: 2 new messages"},
        {"in chunks",
         {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(body, true))},
         both,
         "Feeds: 2 new messages"},
        {"in chunks, the last never sent",
         {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(part, false))},
         first,
         "Feeds: connection cut"},
        // Both codings at once, the compressed stream's pieces split anywhere by the chunks.
        {"gzip in chunks",
         {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Encoding: gzip\r\n\r\n" +
               chunked(Compressed(body, 31), true))},
         both,
         "Feeds: 2 new messages"},
        {"chunk sizes that are no number",
         {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n" + body)},
         {},
         "Feeds: the server's answer is garbled"},
        // Every transfer coding counts, in order: gzip below the chunks is undone too.
        {"gzip, then chunks, as one field",
         {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" +
               chunked(Compressed(body, 31), true))},
         both,
         "Feeds: 2 new messages"},
        {"gzip and chunks in two fields",
         {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" +
               chunked(Compressed(body, 31), true))},
         both,
         "Feeds: 2 new messages"},
        // A length that cannot frame the body is no length to read by.
        {"a Content-Length that is no number",
         {Send("HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\n" + body)},
         {},
         "Feeds: the server's answer is garbled"},
        {"two Content-Lengths that disagree",
         {Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nContent-Length: 10\r\n\r\n" + body)},
         {},
         "Feeds: the server's answer is garbled"},
        {"two Content-Lengths that agree",
         {Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + ", " +
               std::to_string(body.size()) + "\r\n\r\n" + body + "trailing")},
         both,
         "Feeds: 2 new messages"},
        {"cut inside the header",
         {Send("HTTP/1.1 200 OK\r\nContent-Ty"), Pause(50), Reset()},
         {},
         "Feeds: connection cut"},
        // The rest of a page that is no feed is not waited for.
        {"a long page that names no feed, then silence",
         {Send("HTTP/1.0 200 OK\r\n\r\n<html>" + std::string(80 * 1024, 'x')), WaitForRelease()},
         {},
         "Feeds: the page names no feed"},
        {"a header part that never ends",
         {Send("HTTP/1.1 200 OK\r\nX-Pad: " + std::string(40 * 1024, 'a'))},
         {},
         "Feeds: the server's answer header is too long"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ClearStore();
        LoopbackServer server(row.script);
        RecordedStatusLine status;
        ASSERT_TRUE(Refresh(server));
        EXPECT_EQ(row.subjects, Subjects());
        EXPECT_EQ(row.outcome, Outcome(status));
        // No chunk size ever reaches a message.
        for (const StoredMessage& message : StoredMessages()) {
            EXPECT_EQ(message.text.find("\r\n64\r\n"), std::string::npos);
        }
    }
}

TEST_F(FetchEndToEnd, OneRefreshPerFolderRunsAtATimeAndOthersRunBesideIt) {
    // Both connections are held until both requests are in, so the two workers read, compose and
    // append at the same time. A second refresh of a folder whose refresh still runs would
    // append the same items again: it starts nothing.
    LoopbackServer server({WaitForRelease(), Send(kRss2)}, 2);
    ASSERT_NE(-1, StartFeedUpdate(server.Url("/feed.xml").c_str(), "Feeds"));
    EXPECT_EQ(-1, StartFeedUpdate(server.Url("/feed.xml").c_str(), "Feeds"));
    EXPECT_EQ(-1, StartFeedUpdate(server.Url("/feed.xml").c_str(), "FEEDS"));
    ASSERT_NE(-1, StartFeedUpdate(server.Url("/feed.xml").c_str(), "Other"));
    for (int waited = 0; server.Requests().size() < 2 && waited < 60 * 1000; waited += 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    server.Release();
    ASSERT_TRUE(WaitForFetchWorkers(kWorkerPatienceSeconds));
    EXPECT_EQ(2u, server.Requests().size());

    // Every message is whole, and each folder has the feed's items once.
    std::vector<StoredMessage> messages = StoredMessages();
    ASSERT_EQ(4u, messages.size());
    for (const char* folder : {"Feeds", "Other"}) {
        std::vector<std::string> subjects;
        for (const StoredMessage& message : messages) {
            if (message.folderId != folder) {
                continue;
            }
            std::string subject = SubjectOf(message.text);
            subjects.push_back(subject);
            std::string body = subject == "First story" ? "The first one." : "The second one.";
            EXPECT_NE(std::string::npos, message.text.find(body)) << message.text;
        }
        std::sort(subjects.begin(), subjects.end());
        EXPECT_EQ((std::vector<std::string>{"First story", "Second story"}), subjects) << folder;
    }

    // Once it has ended, the folder can be refreshed again.
    ClearStore();
    LoopbackServer again({Send(kRss2)});
    ASSERT_TRUE(Refresh(again));
    EXPECT_EQ((std::vector<std::string>{"First story", "Second story"}), Subjects());
}

// A feed of `count` items, "Story 1" to "Story N", each with a link of its own, under `header`;
// its length given, or (`withLength` false) the server's close its end.
std::string FeedOf(int count, const std::string& header = "HTTP/1.1 200 OK\r\n",
                   bool withLength = true) {
    std::string body = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Many</title>";
    for (int i = 1; i <= count; ++i) {
        body += "<item><title>Story " + std::to_string(i) + "</title><link>http://many.invalid/" +
                std::to_string(i) + "</link></item>";
    }
    body += "</channel></rss>";
    return header + (withLength ? "Content-Length: " + std::to_string(body.size()) + "\r\n" : "") +
           "\r\n" + body;
}

// A full disk loses nothing: what the host took is counted and what it refused is said apart;
// the answer's validators are not kept, so that the next refresh brings the whole feed again and
// stores the rest, however unchanged the feed.
TEST_F(FetchEndToEnd, AFullDiskIsSaidAndTheNextRefreshStoresTheRest) {
    const std::string feed = FeedOf(10, "HTTP/1.1 200 OK\r\nETag: \"v1\"\r\n");
    LoopbackServer server({Send(feed)}, 3);
    g_storeRoom = 4;
    RecordedStatusLine status;
    ASSERT_TRUE(Refresh(server));
    EXPECT_EQ("Feeds: 4 new; 6 could not be stored: the disk is full", Outcome(status));
    char kept[kUrlCapacity];
    EXPECT_EQ(ReadSetting(kETagSection, "Feeds", kept, sizeof kept), 0u);
    g_storeRoom = -1;
    ASSERT_TRUE(Refresh(server));
    EXPECT_EQ("Feeds: 6 new, 4 already here", Outcome(status));
    EXPECT_EQ(Subjects().size(), 10u);
    // Stored whole now: the next request asks only whether it changed.
    ASSERT_TRUE(Refresh(server));
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].find("If-None-Match"), std::string::npos);
    EXPECT_NE(requests[2].find("If-None-Match: \"v1\""), std::string::npos);
}

// A chain of permanent redirects that ends in a feed moves the folder for good; a temporary one,
// or one that ends in no feed, changes nothing.
TEST_F(FetchEndToEnd, AFeedThatMovedForGoodIsAskedForAtItsNewAddress) {
    auto moved = [](const std::string& location, const char* status) {
        return Send(std::string("HTTP/1.1 ") + status +
                    "\r\nContent-Length: 0\r\nLocation: " + location + "\r\n\r\n");
    };
    const struct {
        const char* name;
        const char* first;
        const char* second;
        bool feedAtTheEnd;
        bool moves;
    } cases[] = {
        {"301 then 308", "301 Moved Permanently", "308 Permanent Redirect", true, true},
        {"301 then 302", "301 Moved Permanently", "302 Found", true, false},
        {"307 only", "307 Temporary Redirect", "307 Temporary Redirect", true, false},
        {"301 to a page", "301 Moved Permanently", "301 Moved Permanently", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearStore();
        LoopbackServer final({Send(c.feedAtTheEnd ? std::string(kRss2)
                                                  : "HTTP/1.1 200 OK\r\n\r\n<html>moved</html>")},
                             2);
        LoopbackServer middle({moved(final.Url("/new.xml"), c.second)});
        LoopbackServer old({moved(middle.Url("/mid.xml"), c.first)});
        ASSERT_TRUE(WriteSetting(kFeedsSection, "Feeds", old.Url("/feed.xml").c_str()));
        ASSERT_TRUE(FetchAndWait(old.Url("/feed.xml"), "Feeds", nullptr));
        char address[kUrlCapacity];
        ReadSetting(kFeedsSection, "Feeds", address, sizeof address);
        const std::vector<std::string> subjects = Subjects();
        if (!c.moves) {
            EXPECT_EQ(std::string(address), old.Url("/feed.xml"));
            EXPECT_EQ(std::count(subjects.begin(), subjects.end(), "This feed has moved"), 0);
            continue;
        }
        EXPECT_EQ(std::string(address), final.Url("/new.xml"));
        EXPECT_EQ(subjects,
                  (std::vector<std::string>{"First story", "Second story", "This feed has moved"}));
        // The next refresh goes to the new address, and finds nothing new there.
        RecordedStatusLine status;
        ASSERT_TRUE(FetchAndWait(address, "Feeds", nullptr));
        EXPECT_EQ("Feeds: nothing new", Outcome(status));
        EXPECT_EQ(old.Requests().size(), 1u);
    }
}

// However many workers and folders, a host gets two connections at most at a time.
TEST_F(FetchEndToEnd, EachHostGetsTwoConnectionsAtMost) {
    constexpr int kFolders = 40;
    // Each answer ends with the server's close, so that a connection is over for the server
    // before it is for the refresh.
    LoopbackServer server({Pause(50), Send(FeedOf(1, "HTTP/1.0 200 OK\r\n", false))}, kFolders);
    for (int i = 0; i < kFolders; ++i) {
        ASSERT_TRUE(QueueRefresh(server.Url("/feed.xml"), "Feeds\\" + std::to_string(i), nullptr));
    }
    ASSERT_TRUE(WaitForFetchWorkers(kWorkerPatienceSeconds));
    EXPECT_EQ(server.Requests().size(), static_cast<size_t>(kFolders));
    EXPECT_LE(server.MostAtOnce(), 2);
    EXPECT_EQ(StoredMessages().size(), static_cast<size_t>(kFolders));
}

// A feed that keeps failing is told in the folder once it has for two days and five refreshes,
// once an episode; its recovery is told once too; a new episode is told anew.
TEST_F(FetchEndToEnd, AFeedThatKeepsFailingIsToldOnceAnEpisodeAndSoIsItsRecovery) {
    LoopbackServer failing({Send("HTTP/1.1 500 Oops\r\n\r\n")}, 16);
    LoopbackServer working({Send(kRss2)}, 4);
    const unsigned start = 2000000000u;
    const unsigned hour = 3600;
    auto refreshAt = [&](const LoopbackServer& server, unsigned when) {
        TestRefreshNow() = when;
        return Refresh(server);
    };
    auto told = [](const char* subject) {
        const std::vector<std::string> subjects = Subjects();
        return std::count_if(subjects.begin(), subjects.end(),
                             [subject](const std::string& s) { return s.find(subject) == 0; });
    };
    // Five failures within a day: not yet.
    for (unsigned i = 0; i < 5; ++i) {
        ASSERT_TRUE(refreshAt(failing, start + i * hour));
    }
    EXPECT_EQ(told("This feed has failed since"), 0);
    FolderHealth health = ReadFolderHealth("Feeds");
    EXPECT_EQ(health.failures, 5u);
    EXPECT_EQ(health.since, start);
    EXPECT_STREQ(health.outcome, "the server failed (500)");
    // Two days on: told, and not again.
    ASSERT_TRUE(refreshAt(failing, start + 48 * hour));
    ASSERT_TRUE(refreshAt(failing, start + 72 * hour));
    EXPECT_EQ(told("This feed has failed since"), 1);
    const std::vector<StoredMessage> messages = StoredMessages();
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().text.find("the server failed (500)"), std::string::npos);
    EXPECT_NE(messages.back().text.find(failing.Url("/feed.xml")), std::string::npos);
    // It works again: told once, with the items.
    ASSERT_TRUE(refreshAt(working, start + 96 * hour));
    ASSERT_TRUE(refreshAt(working, start + 97 * hour));
    EXPECT_EQ(told("This feed works again"), 1);
    EXPECT_EQ(told("First story"), 1);
    EXPECT_EQ(ReadFolderHealth("Feeds").failures, 0u);
    // A new episode is a new story.
    for (unsigned i = 0; i < 6; ++i) {
        ASSERT_TRUE(refreshAt(failing, start + 100 * hour + i * 12 * hour));
    }
    EXPECT_EQ(told("This feed has failed since"), 2);
}

// A folder may name a User-Agent of its own for a site that refuses the plug-in's.
TEST_F(FetchEndToEnd, AFolderMayNameItsOwnUserAgent) {
    LoopbackServer server({Send(kRss2)}, 2);
    ASSERT_TRUE(Refresh(server));
    ASSERT_TRUE(WriteSetting(kUserAgentSection, "Feeds", "Mozilla/5.0 (compatible; Reader)"));
    ClearStore();
    ASSERT_TRUE(Refresh(server));
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].find("\r\nUser-Agent: PellixQuillfeed 1.31\r\n"), std::string::npos);
    EXPECT_NE(requests[1].find("\r\nUser-Agent: Mozilla/5.0 (compatible; Reader)\r\n"),
              std::string::npos);
}

// What the publisher says of the next refresh is kept for the timer, from the feed and from the
// answer, each at most a day.
TEST_F(FetchEndToEnd, ThePublishersHintsAreKeptForTheTimer) {
    const std::string body =
        "<rss version=\"2.0\"><channel><title>T</title><ttl>120</ttl><skipHours><hour>3</hour>"
        "</skipHours><item><title>One</title></item></channel></rss>";
    const struct {
        std::string header;
        bool heldAfterAnHour;
        bool heldAfterThreeHours;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\n", true, false},
        {"HTTP/1.1 200 OK\r\nCache-Control: public, max-age=18000\r\n", true, true},
        {"HTTP/1.1 200 OK\r\nCache-Control: max-age=999999\r\n", true, true},
    };
    const unsigned start = 2000000000u - 2000000000u % 86400 + 10 * 3600;  // 10:00 universal
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        ClearStore();
        LoopbackServer server({Send(c.header + "\r\n" + body)});
        TestRefreshNow() = start;
        ASSERT_TRUE(Refresh(server));
        EXPECT_EQ(HintsHoldBack("Feeds", start + 3600), c.heldAfterAnHour);
        EXPECT_EQ(HintsHoldBack("Feeds", start + 3 * 3600), c.heldAfterThreeHours);
        EXPECT_FALSE(HintsHoldBack("Feeds", start + 24 * 3600 + 1));
        // The hour the feed skips, in universal time, is skipped any day.
        EXPECT_TRUE(HintsHoldBack("Feeds", start + 41 * 3600));
    }
}

// A page's address finds the feed the page names: the folder follows it from then on, its first
// refresh reads it at once, one message lists what the page named, and the next refresh asks the
// feed itself.
TEST_F(FetchEndToEnd, APageAddressFindsTheFeedItNames) {
    const std::string feed = kRss2;
    const std::string json =
        "HTTP/1.1 200 OK\r\n\r\n{\"version\":\"https://jsonfeed.org/version/1.1\",\"items\":["
        "{\"id\":\"j\",\"title\":\"From JSON\"}]}";
    auto page = [](const std::string& head, const std::string& header = "") {
        return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n" + header +
               "\r\n<!DOCTYPE html><html><head><title>Blog</title>" + head +
               "</head><body><p>Posts</p></body></html>";
    };
    const struct {
        const char* name;
        std::string page;  // %FEEDS% is the feeds' server, with its port
        std::string feedAnswer;
        std::vector<std::string> subjects;  // the items; the list of feeds follows them
        std::string chosen;                 // the path now the folder's
    } cases[] = {
        {"a blog's home page",
         page("<link rel=\"alternate\" type=\"application/rss+xml\" title=\"Loopback News\" "
              "href=\"%FEEDS%/feed.xml\">"),
         feed,
         {"First story", "Second story"},
         "/feed.xml"},
        {"several feeds, relative, the first chosen",
         page("<link rel=alternate type=application/atom+xml href=\"/blog/atom.xml\">"
              "<link rel=alternate type=application/feed+json href=\"/feed.json\">"),
         feed,
         {"First story", "Second story"},
         "/blog/atom.xml"},
        {"a channel page of a video site",
         page("<meta name=\"title\" content=\"Channel\"><link rel=\"alternate\" "
              "type=\"application/rss+xml\" title=\"RSS\" "
              "href=\"/feeds/videos.xml?channel_id=UC123\">"),
         feed,
         {"First story", "Second story"},
         "/feeds/videos.xml?channel_id=UC123"},
        {"the feed named only in a Link header",
         page("", "Link: </comments.json>; rel=\"alternate\"; type=\"application/feed+json\"\r\n"),
         json,
         {"From JSON"},
         "/comments.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearStore();
        LoopbackServer feeds(LoopbackServer::Scripts{{Send(c.feedAnswer)}}, 2);
        std::string answer = c.page;
        const std::string mark = "%FEEDS%";
        for (size_t at = answer.find(mark); at != std::string::npos; at = answer.find(mark)) {
            answer.replace(at, mark.size(), feeds.Url(""));
        }
        // A page that names relative addresses is on the feeds' own server.
        const bool relative = answer.find("%FEEDS%") == std::string::npos &&
                              c.page.find("%FEEDS%") == std::string::npos;
        LoopbackServer pages({Send(answer)});
        LoopbackServer both(
            LoopbackServer::Scripts{{Send(answer)}, {Send(c.feedAnswer)}, {Send(c.feedAnswer)}}, 3);
        const LoopbackServer& home = relative ? both : pages;
        const LoopbackServer& source = relative ? both : feeds;
        ASSERT_TRUE(WriteSetting(kFeedsSection, "Feeds", home.Url("/").c_str()));
        RecordedStatusLine status;
        ASSERT_TRUE(Refresh(home.Url("/")));
        std::vector<std::string> subjects = c.subjects;
        ASSERT_FALSE(Subjects().empty());
        EXPECT_EQ(Subjects().back().find("This folder follows"), 0u) << Subjects().back();
        subjects.push_back(Subjects().back());
        EXPECT_EQ(Subjects(), subjects);
        EXPECT_EQ(Outcome(status), "Feeds: " + std::to_string(c.subjects.size()) + " new message" +
                                       (c.subjects.size() == 1 ? "" : "s"));
        char address[kUrlCapacity];
        ReadSetting(kFeedsSection, "Feeds", address, sizeof address);
        EXPECT_EQ(std::string(address), source.Url(c.chosen));
        // The list names the page and every feed it named.
        const std::string list = StoredMessages().back().text;
        EXPECT_NE(list.find(home.Url("/")), std::string::npos);
        EXPECT_NE(list.find(source.Url(c.chosen)), std::string::npos);
        // The next refresh asks the feed itself, and finds nothing new.
        ASSERT_TRUE(Refresh(address));
        EXPECT_EQ("Feeds: nothing new", Outcome(status));
    }
}

// The path a request asks for: what follows the method on its first line, up to the blank.
std::string RequestPath(const std::string& request) {
    const size_t start = request.find(' ') + 1;
    return request.substr(start, request.find(' ', start) - start);
}

// A summary-only feed with full text on: each new item's page fetched once, after the feed, its
// article kept without the page's menus, sidebars and comments, the feed's text above it unless it
// starts the article; a page that fails keeps the feed's text and says why. With full text off,
// nothing is fetched.
TEST_F(FetchEndToEnd, ASummaryOnlyFeedIsReadInFull) {
    auto paragraph = [](const std::string& mark) {
        return "<p>" + mark +
               ": the ferry left at dawn and crossed the bay in the fog, with the gulls behind it "
               "and the pier lights still burning on the far side of the water.</p>";
    };
    const std::string html = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n";
    auto page = [&](const std::string& head, const std::string& body) {
        const std::string text =
            "<!DOCTYPE html><html><head>" + head + "</head><body>" + body + "</body></html>";
        return html + "Content-Length: " + std::to_string(text.size()) + "\r\n\r\n" + text;
    };
    const std::map<std::string, std::string> pages = {
        {"/blog", page("<title>Post</title>",
                       "<nav><a href=\"/\">Home</a></nav><div class=\"post\">" + paragraph("P1") +
                           paragraph("P2") + paragraph("P3") + "</div><aside><p>SIDEBAR words " +
                           std::string(100, 'x') + "</p></aside><div id=\"comments\"><p>COMMENT " +
                           std::string(100, 'c') + "</p></div><footer>COPYRIGHT</footer>")},
        {"/prefix", page("", "<article>" + paragraph("Teaser") + paragraph("Q2") + "</article>")},
        {"/based",
         page("<base href=\"/media/\">",
              "<div>" + paragraph("B1") + "<img src=\"pics/1.jpg\">" + paragraph("B2") + "</div>")},
        {"/selected", page("", "<div class=\"teaser\">" + paragraph("T1") + paragraph("T2") +
                                   "</div><div class=\"entry\"><p>SELECTED text</p></div>")},
        {"/big", page("", "<div>" + std::string(5 * 1024 * 1024, 'b') + "</div>")},
        {"/pdf",
         "HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nContent-Length: 4\r\n\r\n%PDF"},
    };
    std::mutex lock;
    std::vector<std::string> asked;
    std::string feed;
    LoopbackServer server(
        [&](const std::string& request) {
            const std::string path = RequestPath(request);
            {
                std::lock_guard<std::mutex> hold(lock);
                asked.push_back(path);
            }
            if (path == "/feed.xml") {
                return Reply{
                    "HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\n"
                    "Content-Length: " +
                        std::to_string(feed.size()) + "\r\n\r\n" + feed,
                    false};
            }
            const auto found = pages.find(path);
            return found != pages.end()
                       ? Reply{found->second, false}
                       : Reply{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", false};
        },
        64);
    // A page that never ends: its body comes and comes, without a length.
    LoopbackServer endless(
        {Send(html + "\r\n<html><body>" + std::string(3 * 1024 * 1024, 'e')), WaitForRelease()});
    auto item = [](const std::string& title, const std::string& link, const std::string& text) {
        return "<item><title>" + title + "</title><link>" + link + "</link><description>" + text +
               "</description></item>";
    };
    const std::string longText(600, 'L');
    feed =
        "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Teasers</title>" +
        item("Long", server.Url("/long"), longText) +
        item("Blog", server.Url("/blog"), "Teaser of the blog. Read more") +
        item("Prefix", server.Url("/prefix"), "Teaser: the ferry left at dawn and crossed [...]") +
        item("Based", server.Url("/based"), "A based one") +
        item("Big", server.Url("/big"), "A big one") +
        item("Endless", endless.Url("/endless"), "An endless one") +
        item("Missing", server.Url("/missing"), "A missing one") +
        item("Pdf", server.Url("/pdf"), "A file") + "</channel></rss>";
    ASSERT_TRUE(WriteSetting(kFullTextSection, "Feeds", "short"));
    RecordedStatusLine status;
    ASSERT_TRUE(Refresh(server));
    // The item with a text of its own comes first; the others follow as their articles came.
    const std::vector<std::string> subjects = {"Long", "Blog",    "Prefix",  "Based",
                                               "Big",  "Endless", "Missing", "Pdf"};
    ASSERT_EQ(Subjects(), subjects);
    EXPECT_EQ(Outcome(status), "Feeds: 8 new messages");
    std::map<std::string, std::string> body;
    for (const StoredMessage& message : StoredMessages()) {
        body[SubjectOf(message.text)] = message.text.substr(message.text.find("<div id=desc"));
    }
    const struct {
        const char* subject;
        std::vector<std::string> kept;
        std::vector<std::string> left;
    } rows[] = {
        {"Long", {longText}, {"could not be fetched"}},
        {"Blog",
         {"<div>Teaser of the blog. Read more</div><hr>", "P1:", "P2:", "P3:"},
         {"SIDEBAR", "COMMENT", "COPYRIGHT", "Home"}},
        {"Prefix", {"Teaser:", "Q2:"}, {"<hr>", "[...]"}},
        {"Based", {"B1:", "<img src=\"" + server.Url("/media/pics/1.jpg") + "\">", "B2:"}, {}},
        {"Big",
         {"A big one", "The whole article could not be fetched: the page is larger than 2 MB."},
         {"bbbb"}},
        {"Endless",
         {"An endless one",
          "The whole article could not be fetched: the page is larger than 2 MB."},
         {"eeee"}},
        {"Missing",
         {"A missing one", "The whole article could not be fetched: the page was not found (404)."},
         {}},
        {"Pdf", {"A file", "it is no web page (application/pdf)"}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.subject);
        for (const std::string& kept : row.kept) {
            EXPECT_NE(body[row.subject].find(kept), std::string::npos) << kept;
        }
        for (const std::string& left : row.left) {
            EXPECT_EQ(body[row.subject].find(left), std::string::npos) << left;
        }
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        EXPECT_EQ(std::count(asked.begin(), asked.end(), "/long"), 0) << "a text of its own";
        EXPECT_EQ(std::count(asked.begin(), asked.end(), "/blog"), 1);
        asked.clear();
    }
    // The next refresh knows every item: no page is fetched again.
    ASSERT_TRUE(Refresh(server));
    EXPECT_EQ("Feeds: nothing new", Outcome(status));

    // The folder's selector names the article.
    ClearStore();
    feed = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Teasers</title>" +
           item("Selected", server.Url("/selected"), "Pick one") + "</channel></rss>";
    ASSERT_TRUE(WriteSetting(kFullTextSelectorSection, "Feeds", "div.entry"));
    ASSERT_TRUE(Refresh(server));
    ASSERT_EQ(StoredMessages().size(), 1u);
    EXPECT_NE(StoredMessages()[0].text.find("<p>SELECTED text</p>"), std::string::npos);
    EXPECT_EQ(StoredMessages()[0].text.find("T1:"), std::string::npos);

    // Always: a feed text that fills half the message is kept whole, the article left out.
    ClearStore();
    const std::string fullText = "<p>" + std::string(200 * 1024, 'F') + "</p>";
    feed = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Teasers</title>" +
           item("Full", server.Url("/blog"), fullText) + "</channel></rss>";
    ASSERT_TRUE(WriteSetting(kFullTextSection, "Feeds", "always"));
    ASSERT_TRUE(WriteSetting(kFullTextSelectorSection, "Feeds", ""));
    ASSERT_TRUE(Refresh(server));
    ASSERT_EQ(StoredMessages().size(), 1u);
    EXPECT_NE(StoredMessages()[0].text.find(fullText), std::string::npos);
    EXPECT_NE(StoredMessages()[0].text.find("the feed's own text fills the message already"),
              std::string::npos);
    EXPECT_EQ(StoredMessages()[0].text.find("P1:"), std::string::npos);

    // Off: the feed's text alone, and no page asked for.
    feed = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Teasers</title>" +
           item("Selected", server.Url("/selected"), "Pick one") + "</channel></rss>";
    ClearStore();
    ASSERT_TRUE(WriteSetting(kFullTextSection, "Feeds", "off"));
    {
        std::lock_guard<std::mutex> hold(lock);
        asked.clear();
    }
    ASSERT_TRUE(Refresh(server));
    ASSERT_EQ(StoredMessages().size(), 1u);
    EXPECT_NE(StoredMessages()[0].text.find("<div id=desc dir=\"auto\">Pick one</div>"),
              std::string::npos);
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ(asked, std::vector<std::string>{"/feed.xml"});
}

// A JSON Feed's items are told by their ids like any others: a second refresh adds nothing, and
// a message deleted stays deleted.
TEST_F(FetchEndToEnd, JsonFeedItemsAreToldByTheirIds) {
    const std::string answer =
        "HTTP/1.1 200 OK\r\n\r\n{\"version\":\"https://jsonfeed.org/version/1\",\"items\":["
        "{\"id\":\"1\",\"title\":\"One\"},{\"id\":\"2\",\"title\":\"Two\"}]}";
    LoopbackServer server({Send(answer)}, 2);
    RecordedStatusLine status;
    ASSERT_TRUE(Refresh(server));
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"One", "Two"}));
    {
        std::lock_guard<std::mutex> hold(g_storeLock);
        g_store.clear();  // the user deletes both messages
    }
    ASSERT_TRUE(Refresh(server));
    EXPECT_TRUE(Subjects().empty());
    EXPECT_EQ("Feeds: nothing new", Outcome(status));
}

// A host in another script is asked for by its ASCII form (a hosts entry the test command makes
// names it), and a path beyond ASCII is sent percent-encoded as UTF-8, also where a redirect
// leads; the status line shows the address as typed.
TEST_F(FetchEndToEnd, AnAddressInAnyScriptReachesItsHost) {
    LoopbackServer server(LoopbackServer::Scripts{{Send("HTTP/1.1 302 Found\r\nLocation: "
                                                        "/\xD0\xBA\xD0\xBD\xD0\xB8\xD0\xB3"
                                                        "\xD0\xB0.xml\r\n\r\n")},
                                                  {Send(kRss2)}},
                          2);
    char typed[kUrlCapacity];
    // "bücher" in the host's code page.
    ASSERT_TRUE(
        Utf8ToAnsi("b\xC3\xBC"
                   "cher",
                   7, typed, sizeof typed));
    const std::string url =
        std::string("http://") + typed + ".example:" + std::to_string(server.Port()) + "/feed";
    RecordedStatusLine status;
    ASSERT_TRUE(Refresh(url));
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"First story", "Second story"}));
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].find("\r\nHost: xn--bcher-kva.example:" + std::to_string(server.Port())),
              std::string::npos)
        << requests[0];
    EXPECT_EQ(requests[1].find("GET /%D0%BA%D0%BD%D0%B8%D0%B3%D0%B0.xml HTTP/1.1\r\n"), 0u)
        << requests[1];
    ASSERT_FALSE(status.Texts().empty());
    EXPECT_EQ(status.Texts()[0], "RSS:" + url);
}

// ---- Logins and proxies -------------------------------------------------------------------

const char kUser[] = "alice";
const char kPassword[] = "s3cretpw";

// The value of a field of a request as the downloader writes it, "" when the request has none.
std::string FieldOf(const std::string& request, const std::string& name) {
    const size_t at = request.find("\r\n" + name + ": ");
    if (at == std::string::npos) {
        return std::string();
    }
    const size_t from = at + name.size() + 4;
    return request.substr(from, request.find("\r\n", from) - from);
}

// The parameters of a Digest answer, their quotes taken off.
std::map<std::string, std::string> DigestParameters(const std::string& value) {
    std::map<std::string, std::string> parameters;
    size_t at = value.find(' ');
    while (at != std::string::npos && at < value.size()) {
        while (at < value.size() && (value[at] == ' ' || value[at] == ',')) {
            ++at;
        }
        const size_t equals = value.find('=', at);
        if (equals == std::string::npos) {
            break;
        }
        const std::string name = value.substr(at, equals - at);
        size_t end;
        std::string text;
        if (equals + 1 < value.size() && value[equals + 1] == '"') {
            end = value.find('"', equals + 2);
            text = value.substr(equals + 2, end - equals - 2);
            ++end;
        } else {
            end = value.find(',', equals);
            text = value.substr(equals + 1, end == std::string::npos ? end : end - equals - 1);
        }
        parameters[name] = text;
        at = end;
    }
    return parameters;
}

std::string Hex(DigestKind kind, const std::string& text) {
    char hex[80];
    EXPECT_TRUE(DigestHex(kind, text.data(), text.size(), hex, sizeof hex));
    return hex;
}

// Whether a Digest answer holds the response the server makes itself of kUser and kPassword.
bool RightDigest(const std::string& authorization, DigestKind kind) {
    if (authorization.compare(0, 7, "Digest ") != 0) {
        return false;
    }
    std::map<std::string, std::string> p = DigestParameters(authorization);
    const std::string ha1 = Hex(kind, p["username"] + ":" + p["realm"] + ":" + kPassword);
    const std::string ha2 = Hex(kind, "GET:" + p["uri"]);
    return p["username"] == kUser &&
           p["response"] == Hex(kind, ha1 + ":" + p["nonce"] + ":" + p["nc"] + ":" + p["cnonce"] +
                                          ":" + p["qop"] + ":" + ha2);
}

// A private feed's server: the feed to a request with the right login in the scheme it asks for
// ("Basic", "Digest SHA-256" or "Digest MD5"), else a 401 that challenges.
Reply PrivateFeed(const std::string& request, const std::string& scheme) {
    const std::string authorization = FieldOf(request, "Authorization");
    char basic[128];
    const std::string pair = std::string(kUser) + ":" + kPassword;
    EXPECT_TRUE(EncodeBase64(pair.data(), pair.size(), basic, sizeof basic));
    const bool right = scheme == "Basic"        ? authorization == std::string("Basic ") + basic
                       : scheme == "Digest MD5" ? RightDigest(authorization, DigestKind::kMd5)
                                                : RightDigest(authorization, DigestKind::kSha256);
    if (right) {
        return Reply{kRss2, false};
    }
    const std::string challenge =
        scheme == "Basic" ? "Basic realm=\"Private feeds\", charset=\"UTF-8\""
        : scheme == "Digest MD5"
            ? "Digest realm=\"Private feeds\", qop=\"auth\", nonce=\"5eed\", opaque=\"0paq\""
            : "Digest realm=\"Private feeds\", qop=\"auth\", algorithm=SHA-256, nonce=\"5eed\"";
    return Reply{"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: " + challenge +
                     "\r\nContent-Length: 9\r\n\r\nwho now?\n",
                 false};
}

// `url` with "user:password@" before its host.
std::string WithLogin(const std::string& url, const std::string& login) {
    const size_t host = url.find("://") + 3;
    return url.substr(0, host) + login + url.substr(host);
}

// Whatever a refresh left behind (the settings file, the status line, the traces this side
// records) holds no password: it is in the login file, protected, alone.
void ExpectNoPassword(const std::string& password, const RecordedStatusLine& status,
                      const std::string& what) {
    EXPECT_EQ(ReadFile(SettingsFilePath).find(password), std::string::npos) << what;
    for (const std::string& text : status.Texts()) {
        EXPECT_EQ(text.find(password), std::string::npos) << what << ": " << text;
    }
    EXPECT_EQ(RecordedTraces().find(password), std::string::npos) << what;
}

// A private feed fills its folder with the login typed in its address, kept apart from the
// settings file; Basic goes only over TLS unless the folder allows plain text; each refusal is
// said as such.
TEST_F(FetchEndToEnd, APrivateFeedIsReadWithItsLogin) {
    struct Case {
        const char* name;
        const char* scheme;
        bool secure;
        const char* login;  // typed before the host
        bool plainAllowed;
        const char* outcome;
        bool loginSent;
    };
    const Case cases[] = {
        {"Basic over TLS", "Basic", true, "alice:s3cretpw@", false, "Feeds: 2 new messages", true},
        {"Basic over TLS, a wrong password", "Basic", true, "alice:wrongpw@", false,
         "Feeds: the login was refused (401)", true},
        {"Basic over TLS, no login", "Basic", true, "", false,
         "Feeds: the server asks for a login (401)", false},
        {"Basic over plain http", "Basic", false, "alice:s3cretpw@", false,
         "Feeds: the server asks for a login over plain http (401)", false},
        {"Basic over plain http, allowed", "Basic", false, "alice:s3cretpw@", true,
         "Feeds: 2 new messages", true},
        {"Digest SHA-256", "Digest SHA-256", false, "alice:s3cretpw@", false,
         "Feeds: 2 new messages", true},
        {"Digest MD5", "Digest MD5", false, "alice:s3cretpw@", false, "Feeds: 2 new messages",
         true},
        {"Digest, a wrong password", "Digest SHA-256", false, "alice:wrongpw@", false,
         "Feeds: the login was refused (401)", true},
    };
    for (const Case& c : cases) {
        const std::string scheme = c.scheme;
        LoopbackServer server(
            [scheme](const std::string& request) { return PrivateFeed(request, scheme); }, 8);
        const std::string plain =
            c.secure ? server.SecureUrl("good", "/feed.xml") : server.Url("/feed.xml");
        const std::string typed = WithLogin(plain, c.login);
        ClearStore();
        ASSERT_TRUE(DeleteLogin("Feeds"));
        ASSERT_TRUE(WriteSetting(kFeedsSection, "Feeds", typed.c_str()));
        ASSERT_TRUE(WriteSetting(kPlainLoginSection, "Feeds", c.plainAllowed ? "1" : "0"));
        ForgetTraces();
        RecordedStatusLine status;
        ASSERT_TRUE(Refresh(typed)) << c.name;
        EXPECT_EQ(Outcome(status), c.outcome) << c.name;
        int sent = 0;
        for (const std::string& request : server.Requests()) {
            sent += FieldOf(request, "Authorization").empty() ? 0 : 1;
        }
        EXPECT_EQ(sent, c.loginSent ? 1 : 0) << c.name << ": a challenge is answered once";
        char kept[kUrlCapacity];
        ReadSetting(kFeedsSection, "Feeds", kept, sizeof kept);
        EXPECT_EQ(kept, plain) << c.name;
        ExpectNoPassword("pw", status, c.name);
        // The next refresh takes the login from the login file.
        if (strstr(c.outcome, "new messages") != nullptr) {
            ASSERT_TRUE(Refresh(plain)) << c.name;
            EXPECT_EQ(Outcome(status), "Feeds: nothing new") << c.name;
        }
    }
}

// A login goes to its own host alone: a redirect elsewhere, or a folder whose address now names
// another host, sends the next host none.
TEST_F(FetchEndToEnd, ALoginIsSentToItsOwnHostAlone) {
    LoopbackServer elsewhere(
        [](const std::string& request) { return PrivateFeed(request, "Basic"); }, 4);
    const std::string there = "http://localhost:" + std::to_string(elsewhere.Port()) + "/feed.xml";
    LoopbackServer here({Send("HTTP/1.1 302 Found\r\nLocation: " + there + "\r\n\r\n")}, 2);
    ASSERT_TRUE(WriteSetting(kPlainLoginSection, "Feeds", "1"));
    const std::string typed = WithLogin(here.Url("/feed.xml"), "alice:s3cretpw@");
    ASSERT_TRUE(WriteSetting(kFeedsSection, "Feeds", typed.c_str()));
    RecordedStatusLine status;
    ASSERT_TRUE(Refresh(typed));
    EXPECT_EQ(Outcome(status), "Feeds: the server asks for a login (401)");
    ASSERT_FALSE(elsewhere.Requests().empty());
    for (const std::string& request : elsewhere.Requests()) {
        EXPECT_EQ(FieldOf(request, "Authorization"), "") << request;
    }
    // The login kept for 127.0.0.1 is not sent to localhost either when the address names it.
    ASSERT_TRUE(Refresh(there));
    EXPECT_EQ(Outcome(status), "Feeds: the server asks for a login (401)");
    for (const std::string& request : elsewhere.Requests()) {
        EXPECT_EQ(FieldOf(request, "Authorization"), "") << request;
    }
}

// The proxy the settings file names: an open one and one that asks for a login, real ones the
// test command starts, for http (in absolute form) and https (through a tunnel).
TEST_F(FetchEndToEnd, AFeedBehindAProxyComesThroughIt) {
    const std::string open = "127.0.0.1:" + std::to_string(ProxyPort("open"));
    const std::string login = "127.0.0.1:" + std::to_string(ProxyPort("login"));
    const std::string credentials = ProxyLogin();
    ASSERT_FALSE(credentials.empty());
    const std::string password = credentials.substr(credentials.find(':') + 1);
    RefusingPort nobody;
    const std::string dead = "127.0.0.1:" + std::to_string(nobody.Port());
    struct Case {
        std::string setting;
        bool secure;
        std::string outcome;
        bool throughProxy;  // the server saw the proxy's Via (http only)
    };
    const Case cases[] = {
        {open, false, "Feeds: 2 new messages", true},
        {open, true, "Feeds: 2 new messages", false},
        {login, false, "Feeds: the proxy " + login + " asks for a login (407)", false},
        {login, true, "Feeds: the proxy " + login + " asks for a login (407)", false},
        {"http://" + credentials + "@" + login, false, "Feeds: 2 new messages", true},
        {"http://" + credentials + "@" + login, true, "Feeds: 2 new messages", false},
        {"http://qfuser:wrong@" + login, false,
         "Feeds: the proxy " + login + " refused the login (407)", false},
        {"http://qfuser:wrong@" + login, true,
         "Feeds: the proxy " + login + " refused the login (407)", false},
        {dead, false, "Feeds: the proxy " + dead + " refused the connection", false},
        {"none", false, "Feeds: 2 new messages", false},
        {"socks5://" + open, false, "Feeds: the proxy setting cannot be used", false},
    };
    for (const Case& c : cases) {
        const std::string name = c.setting + (c.secure ? " https" : " http");
        LoopbackServer server({Send(kRss2)}, 2);
        const std::string url =
            c.secure ? server.SecureUrl("good", "/feed.xml") : server.Url("/feed.xml");
        ClearStore();
        ASSERT_TRUE(DeleteLogin(kProxyLoginKey));
        ASSERT_TRUE(WriteSetting(kOptionsSection, kProxyOption, c.setting.c_str()));
        ForgetTraces();
        RecordedStatusLine status;
        ASSERT_TRUE(Refresh(url)) << name;
        EXPECT_EQ(Outcome(status), c.outcome) << name;
        const std::vector<std::string> requests = server.Requests();
        const bool via = !requests.empty() && !FieldOf(requests[0], "Via").empty();
        EXPECT_EQ(via, c.throughProxy) << name;
        if (c.throughProxy) {
            EXPECT_EQ(requests[0].find("GET /feed.xml HTTP/1.1\r\n"), 0u)
                << "the proxy asks the server for the path: " << requests[0];
        }
        ExpectNoPassword(password, status, name);
        ExpectNoPassword("wrong", status, name);
    }
    ASSERT_TRUE(DeleteSetting(kOptionsSection, kProxyOption));
}

#if defined(_WIN32)
// The proxy as Windows keeps it for the user: the Internet settings' connection record, a fixed
// proxy with its bypass list, or a script of automatic configuration.
class SystemProxySetting {
public:
    // PROXY_TYPE_* of the record: 2 a fixed proxy, 4 a script's address.
    SystemProxySetting(DWORD flags, const std::string& proxy, const std::string& bypass,
                       const std::string& script) {
        std::string record;
        auto number = [&record](DWORD value) {
            record.append(reinterpret_cast<const char*>(&value), 4);
        };
        auto text = [&](const std::string& value) {
            number(static_cast<DWORD>(value.size()));
            record += value;
        };
        number(0x46);
        number(1);
        number(flags | 1);  // and direct for what the rest does not name
        text(proxy);
        text(bypass);
        text(script);
        record.append(32, '\0');
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kConnections, 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key_, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExA(key_, "DefaultConnectionSettings", 0, REG_BINARY,
                                 reinterpret_cast<const BYTE*>(record.data()),
                                 static_cast<DWORD>(record.size())),
                  ERROR_SUCCESS);
    }
    ~SystemProxySetting() {
        RegDeleteValueA(key_, "DefaultConnectionSettings");
        RegCloseKey(key_);
    }

private:
    static constexpr const char* kConnections =
        "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
    HKEY key_ = nullptr;
};
#else
// The proxy variables of the environment, for the life of the object.
class SystemProxySetting {
public:
    SystemProxySetting(const std::string& proxy, const std::string& bypass) {
        setenv("http_proxy", proxy.c_str(), 1);
        setenv("https_proxy", proxy.c_str(), 1);
        setenv("no_proxy", bypass.c_str(), 1);
    }
    ~SystemProxySetting() {
        unsetenv("http_proxy");
        unsetenv("https_proxy");
        unsetenv("no_proxy");
    }
};
#endif

// Without a proxy in the settings file, the one the system names, unless its bypass list names
// the host.
TEST_F(FetchEndToEnd, TheSystemsProxyIsTakenAndItsBypassListHeard) {
    const std::string open = "127.0.0.1:" + std::to_string(ProxyPort("open"));
    const std::string login = "127.0.0.1:" + std::to_string(ProxyPort("login"));
    struct Case {
        const char* name;
        std::string bypass;
        bool throughProxy;
    };
#if defined(_WIN32)
    const Case cases[] = {
        {"no bypass list", "", true},
        {"the host in the bypass list", "feeds.example;127.0.0.*", false},
        {"names without a dot", "<local>", true},
    };
#else
    const Case cases[] = {
        {"no bypass list", "", true},
        {"the host in the bypass list", "feeds.example, 127.0.0.1", false},
        {"another host's suffix", ".example", true},
    };
#endif
    for (const Case& c : cases) {
        LoopbackServer server({Send(kRss2)}, 1);
#if defined(_WIN32)
        SystemProxySetting system(2, open, c.bypass, "");
#else
        SystemProxySetting system("http://" + open + "/", c.bypass);
#endif
        ClearStore();
        RecordedStatusLine status;
        ASSERT_TRUE(Refresh(server)) << c.name;
        EXPECT_EQ(Outcome(status), "Feeds: 2 new messages") << c.name;
        const std::vector<std::string> requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u) << c.name;
        EXPECT_EQ(!FieldOf(requests[0], "Via").empty(), c.throughProxy) << c.name;
    }
    // A feed over TLS, through a tunnel of the system's proxy that asks for a login.
    LoopbackServer server({Send(kRss2)}, 2);
#if defined(_WIN32)
    // Windows keeps no proxy's login: the settings file's Proxy names it with one, taken out into
    // the login file at the first refresh and kept there for the system's proxy of that host.
    ASSERT_TRUE(WriteSetting(kOptionsSection, kProxyOption,
                             ("http://" + ProxyLogin() + "@" + login).c_str()));
    ClearStore();
    RecordedStatusLine first;
    ASSERT_TRUE(Refresh(server.SecureUrl("good", "/feed.xml")));
    EXPECT_EQ(Outcome(first), "Feeds: 2 new messages");
    ASSERT_TRUE(DeleteSetting(kOptionsSection, kProxyOption));
    SystemProxySetting system(2, login, "", "");
#else
    SystemProxySetting system("http://" + ProxyLogin() + "@" + login, "");
#endif
    ClearStore();
    RecordedStatusLine status;
    ASSERT_TRUE(Refresh(server.SecureUrl("good", "/feed.xml")));
    EXPECT_EQ(Outcome(status), "Feeds: 2 new messages");
    ASSERT_TRUE(DeleteLogin(kProxyLoginKey));
}

#if defined(_WIN32)
// An NTLM challenge (type 2) as a Windows server of domain TEST sends it: Unicode, NTLM with
// extended session security, target information.
std::string NtlmChallenge() {
    std::string message("NTLMSSP\0", 8);
    auto number = [&message](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            message += static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    };
    auto wide = [](const char* text) {
        std::string out;
        for (const char* at = text; *at != '\0'; ++at) {
            out += *at;
            out += '\0';
        }
        return out;
    };
    const std::string target = wide("TEST");
    std::string info;
    auto pair = [&info](uint16_t id, const std::string& value) {
        info += static_cast<char>(id & 0xFF);
        info += static_cast<char>(id >> 8);
        info += static_cast<char>(value.size() & 0xFF);
        info += static_cast<char>(value.size() >> 8);
        info += value;
    };
    pair(2, target);
    pair(1, wide("SERVER"));
    pair(0, "");
    number(2, 4);
    number(static_cast<uint32_t>(target.size()), 2);
    number(static_cast<uint32_t>(target.size()), 2);
    number(48, 4);
    number(0xA0890205u, 4);
    message += std::string("\x01\x23\x45\x67\x89\xAB\xCD\xEF", 8);
    message += std::string(8, '\0');
    number(static_cast<uint32_t>(info.size()), 2);
    number(static_cast<uint32_t>(info.size()), 2);
    number(static_cast<uint32_t>(48 + target.size()), 4);
    message += target + info;
    char text[512];
    EXPECT_TRUE(EncodeBase64(message.data(), message.size(), text, sizeof text));
    return text;
}

// The NTLM message of an Authorization field (of scheme NTLM, or Negotiate, which Wine answers
// with NTLM's messages as they are), its scheme, and its type (0 for none).
int NtlmType(const std::string& authorization, std::string* scheme, std::string* message) {
    const size_t blank = authorization.find(' ');
    *scheme = authorization.substr(0, blank);
    if (blank == std::string::npos || (*scheme != "NTLM" && *scheme != "Negotiate")) {
        return 0;
    }
    unsigned char bytes[4096];
    size_t length = 0;
    if (!DecodeBase64(authorization.c_str() + blank + 1, authorization.size() - blank - 1, bytes,
                      sizeof bytes, &length) ||
        length < 12 || memcmp(bytes, "NTLMSSP\0", 8) != 0) {
        return 0;
    }
    message->assign(reinterpret_cast<char*>(bytes), length);
    return bytes[8];
}

// A server that asks for NTLM: Windows makes the login through SSPI (Wine's through Samba's
// ntlm_auth), with the folder's login, over one connection kept for its three steps.
TEST_F(FetchEndToEnd, AWindowsLoginIsMadeOverOneConnection) {
    std::mutex lock;
    std::thread::id negotiated;
    bool sameConnection = false;
    bool named = false;
    LoopbackServer server(
        [&](const std::string& request) {
            std::string scheme;
            std::string message;
            switch (NtlmType(FieldOf(request, "Authorization"), &scheme, &message)) {
                case 1: {
                    std::lock_guard<std::mutex> hold(lock);
                    negotiated = std::this_thread::get_id();
                    return Reply{"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: " + scheme + " " +
                                     NtlmChallenge() + "\r\nContent-Length: 0\r\n\r\n",
                                 true};
                }
                case 3: {
                    std::lock_guard<std::mutex> hold(lock);
                    sameConnection = negotiated == std::this_thread::get_id();
                    named = message.find(std::string("a\0l\0i\0c\0e\0", 10)) != std::string::npos;
                    return Reply{kRss2, false};
                }
                default:
                    return Reply{
                        "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: NTLM\r\n"
                        "WWW-Authenticate: Negotiate\r\nContent-Length: 0\r\n"
                        "Connection: close\r\n\r\n",
                        false};
            }
        },
        4);
    const std::string typed = WithLogin(server.Url("/feed.xml"), "alice:s3cretpw@");
    ASSERT_TRUE(WriteSetting(kFeedsSection, "Feeds", typed.c_str()));
    RecordedStatusLine status;
    ASSERT_TRUE(Refresh(typed));
    EXPECT_EQ(Outcome(status), "Feeds: 2 new messages");
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_TRUE(sameConnection) << "the login's steps go over one connection";
    EXPECT_TRUE(named) << "the login names the folder's user";
}
#endif

#if defined(_WIN32)
// A script of automatic configuration (PAC), as an office names it in the Internet settings,
// decides which proxy a feed goes through.
TEST_F(FetchEndToEnd, AScriptOfAutomaticConfigurationChoosesTheProxy) {
    const std::string open = "127.0.0.1:" + std::to_string(ProxyPort("open"));
    const std::string script =
        "function FindProxyForURL(url, host) {\n"
        "  if (url.indexOf(\"/direct.xml\") >= 0) return \"DIRECT\";\n"
        "  return \"PROXY " +
        open + "; DIRECT\";\n}\n";
    LoopbackServer scripts(
        [script](const std::string&) {
            return Reply{
                "HTTP/1.1 200 OK\r\nContent-Type: application/x-ns-proxy-autoconfig\r\n"
                "Content-Length: " +
                    std::to_string(script.size()) + "\r\n\r\n" + script,
                false};
        },
        16);
    SystemProxySetting system(4, "", "", scripts.Url("/proxy.pac"));
    for (const char* path : {"/feed.xml", "/direct.xml"}) {
        LoopbackServer server({Send(kRss2)}, 1);
        ClearStore();
        RecordedStatusLine status;
        ASSERT_TRUE(Refresh(server.Url(path))) << path;
        EXPECT_EQ(Outcome(status), "Feeds: 2 new messages") << path;
        const std::vector<std::string> requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u) << path;
        EXPECT_EQ(!FieldOf(requests[0], "Via").empty(), strcmp(path, "/feed.xml") == 0) << path;
    }
}
#endif

}  // namespace
