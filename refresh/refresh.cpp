#include "refresh/refresh.h"

#include <cstring>
#include <ctime>
#include <new>

#include "base/hostapi.h"
#include "base/settings_file.h"
#include "base/status.h"
#include "base/text.h"
#include "compose/html_sanitizer.h"
#include "base/url.h"
#include "feed/discovery.h"
#include "feed/json_feed.h"
#include "feed/parse_feed.h"
#include "fetch/answer_stream.h"
#include "fetch/host_gate.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/xml_reader.h"
#include "refresh/health.h"
#include "refresh/hints.h"
#include "refresh/server_said.h"

void CloseRefreshWorker(RefreshWorker* worker) {
    if (worker->reader != nullptr) {
        CloseXmlReader(worker->reader);
        worker->reader = nullptr;
    }
}

std::unique_ptr<Refresh> MakeRefresh(const char* url, const char* folderId) {
    std::unique_ptr<Refresh> refresh(new (std::nothrow) Refresh);
    if (refresh == nullptr || url == nullptr || folderId == nullptr ||
        !CopyText(refresh->url, sizeof refresh->url, url) ||
        !CopyText(refresh->folderId, sizeof refresh->folderId, folderId)) {
        return nullptr;
    }
    refresh->now = static_cast<unsigned>(time(nullptr));
    refresh->conditions[0] = '\0';
    refresh->proxySetting[0] = '\0';
    refresh->failureText[0] = '\0';
    refresh->fullTextSelector[0] = '\0';
    return refresh;
}

void ReadFolder(Refresh* refresh) {
    if (refresh->folderRead) {
        return;
    }
    refresh->folderRead = true;
    char style[kStyleNameCapacity];
    ReadSetting(kStylesSection, refresh->folderId, style, sizeof style);
    const char* display = g_hostApi.PXA_GetFolderDisplayName
                              ? g_hostApi.PXA_GetFolderDisplayName(refresh->folderId)
                              : nullptr;
    MakeMessageFolder(refresh->folderId, style, display, static_cast<time_t>(refresh->now),
                      &refresh->folder);
    ReadFullTextSettings(refresh);
}

void OpenSeenRecord(Refresh* refresh) {
    refresh->seen.reset(new (std::nothrow)
                            SeenRecord(refresh->folderId, refresh->now, refresh->seenWriteRoom));
}

void CloseSeenRecord(Refresh* refresh) {
    if (refresh->seen == nullptr) {
        return;
    }
    // Written before the count is taken, so that a record that could not be kept is said.
    refresh->seen->SaveIfChanged();
    if (refresh->seen->trouble()[0] != '\0') {
        refresh->counts.trouble = refresh->seen->trouble();
    }
    // The words live in the program, not in the record.
    refresh->seen.reset();
}

namespace {

// The message composed in the refresh's scratch appended to the folder, and the item recorded.
int AppendItemMessage(Refresh* refresh, const std::string& identity, bool recordDecides);

}  // namespace

int TakeItem(Refresh* refresh, const FeedItem& item) {
    const char* folderId = refresh->folderId;
    // An item is known by its identity. One with no id, link, title or text has nothing to show
    // and nothing to know it by: it is no message (a feed of empty items would otherwise add one
    // at every refresh).
    const std::string identity = ItemIdentity(item.guid, item.link, item.title, item.description);
    if (identity.empty()) {
        QF_TRACE_DETAIL("an item of %s has no id, link, title or text: nothing to show", folderId);
        return 0;
    }
    SeenRecord* record = refresh->seen.get();
    const bool recordDecides = record != nullptr && record->state() == SeenRecord::State::kRead;
    if (record != nullptr && record->Holds(identity)) {
        // Whatever its title now, and whether or not the user kept its message.
        QF_TRACE_DETAIL("item %s of %s: seen before", identity.c_str(), folderId);
        ++refresh->counts.alreadyHere;
        return 1;
    }
    MessageScratch* s = &refresh->scratch;
    if (!ComposeMessage(item, refresh->folder, s)) {
        Trace("message for %s does not fit", folderId);
        return 0;
    }
    // Without an index to check, every item would be appended again at every refresh.
    char indexPath[kPathCapacity];
    if (!IndexPath(folderId, indexPath, sizeof indexPath)) {
        Trace("Open Idx file %s failed.\n", indexPath);
        return 0;
    }
    if (!recordDecides) {
        // Without a record to go by (a folder refreshed for the first time since records were
        // kept, or one whose record is unreadable) the index decides once, by the subject as the
        // host reads the header: decoded into its code page.
        if (!Utf8ToAnsi(s->subject, strlen(s->subject), refresh->indexTitle,
                        sizeof refresh->indexTitle)) {
            Trace("no index form of the subject of an item of %s", folderId);
            return 0;
        }
        // A subject this refresh appended itself is no message of before: a second item with the
        // same title is another item.
        if (IsDuplicateSubject(folderId, refresh->indexTitle, &refresh->index) &&
            refresh->newTitles.count(refresh->indexTitle) == 0) {
            QF_TRACE_DETAIL("item %s of %s: listed in the index", identity.c_str(), folderId);
            if (record != nullptr) {
                record->Add(identity);
            }
            ++refresh->counts.alreadyHere;
            return 1;
        }
    }
    // An item read in full waits for its article until the feed's answer is read.
    if (WantsArticle(refresh->fullText, item)) {
        if (refresh->waiting.size() >= kArticlesPerRefresh) {
            // Neither appended nor recorded: the next refresh fetches its article.
            ++refresh->counts.postponed;
            return 1;
        }
        std::unique_ptr<FeedItem> waiting(new (std::nothrow) FeedItem(item));
        if (waiting != nullptr) {
            refresh->waiting.push_back(std::move(waiting));
            if (!recordDecides) {
                refresh->newTitles.insert(refresh->indexTitle);
            }
            return 1;
        }
    }
    return AppendItemMessage(refresh, identity, recordDecides);
}

namespace {

int AppendItemMessage(Refresh* refresh, const std::string& identity, bool recordDecides) {
    const char* folderId = refresh->folderId;
    SeenRecord* record = refresh->seen.get();
    MessageScratch* s = &refresh->scratch;
    if (g_hostApi.PXA_AppendMessage == nullptr) {
        return 0;
    }
    QF_TRACE_DETAIL("item %s of %s: new", identity.c_str(), folderId);
    const int appended = g_hostApi.PXA_AppendMessage(folderId, s->message);
    if (appended == 0) {
        // Not recorded: the next refresh tries it again. A host leaves a full disk said.
        refresh->counts.diskFull = refresh->counts.diskFull || LastFailureWasDiskFull();
        ++refresh->counts.refused;
        Trace("item %s of %s: the host did not take it", identity.c_str(), folderId);
        return appended;
    }
    if (record != nullptr) {
        record->Add(identity);
    }
    if (!recordDecides) {
        refresh->newTitles.insert(refresh->indexTitle);
    }
    ++refresh->counts.appended;
    return appended;
}

}  // namespace

void TakeWaitingArticles(Refresh* refresh) {
    const bool recordDecides =
        refresh->seen != nullptr && refresh->seen->state() == SeenRecord::State::kRead;
    for (std::unique_ptr<FeedItem>& item : refresh->waiting) {
        // Known by what the feed gave, before its text became the article's.
        const std::string identity =
            ItemIdentity(item->guid, item->link, item->title, item->description);
        ReadArticle(refresh, item.get());
        if (!ComposeMessage(*item, refresh->folder, &refresh->scratch)) {
            Trace("message for %s does not fit", refresh->folderId);
            continue;
        }
        static_cast<void>(AppendItemMessage(refresh, identity, recordDecides));
        item.reset();
    }
    refresh->waiting.clear();
}

namespace {

int OnItem(const FeedItem* item, void* context) {
    return TakeItem(static_cast<Refresh*>(context), *item);
}

// The worker's reader, opened at its first refresh; null, with the status line told, when the
// platform has none.
XmlReader* WorkerReader(Refresh* refresh, RefreshWorker* worker) {
    if (worker->reader == nullptr) {
        unsigned long failure = 0;
        worker->reader = OpenXmlReader(&failure);
        if (worker->reader == nullptr) {
            ShowStatus("\nUpdate %s Error: %08lX\n\n", refresh->folderId, failure);
            static_cast<void>(FormatText(refresh->failureText, sizeof refresh->failureText,
                                         "no XML reader (%08lX)", failure));
            refresh->failure = refresh->failureText;
        }
    }
    return worker->reader;
}

}  // namespace

void ReadFeedItems(Refresh* refresh, AnswerStream* answer, const char* documentUrl) {
    size_t length = 0;
    const char* looked = answer->Lookahead(&length);
    const DocumentKind kind = KindOfDocument(looked, length, answer->Fields().contentType);
    if (kind != DocumentKind::kXml && kind != DocumentKind::kJson) {
        Trace("Not a valid rss document");
        return;
    }
    // An XML document is read from its start; what a server put before it is no part of it.
    if (kind == DocumentKind::kXml) {
        answer->Skip(static_cast<size_t>(FindDocumentStart(looked) - looked));
    }
    RefreshWorker own;
    XmlReader* reader =
        kind == DocumentKind::kXml
            ? WorkerReader(refresh, refresh->worker != nullptr ? refresh->worker : &own)
            : nullptr;
    if (kind == DocumentKind::kJson || reader != nullptr) {
        ReadFolder(refresh);
        OpenSeenRecord(refresh);
        XmlError error;
        refresh->documentFound = true;
        // A malformed document, or one whose answer ends early, ends the reading there; the
        // items before it stand.
        const XmlOutcome outcome = kind == DocumentKind::kJson
                                       ? ReadJsonFeed(answer, OnItem, refresh, documentUrl, &error)
                                       : ReadFeedDocument(reader, answer, OnItem, refresh,
                                                          documentUrl, &error, &refresh->hints);
        switch (outcome) {
            case XmlOutcome::kWellFormed:
                refresh->documentWhole = true;
                break;
            case XmlOutcome::kMalformed:
                Trace("Update %s: not well formed at line %lu, column %lu: %s", refresh->folderId,
                      error.line, error.column, error.words);
                break;
            case XmlOutcome::kSourceFailed:
                Trace("Update %s: the document ended early", refresh->folderId);
                break;
        }
        // Items that wait for their article are recorded once they are stored.
        if (refresh->waiting.empty()) {
            CloseSeenRecord(refresh);
        }
    }
    CloseRefreshWorker(&own);
}

namespace {

// When every redirect on the way was permanent and the feed at their end reads, the folder's
// address becomes the new one, and a message in the folder says so. The record of seen items is
// the folder's, so nothing comes twice.
void FollowMove(Refresh* refresh, const Download& download) {
    const char* moved = download.AnswerUrl();
    if (!download.MovedForGood() || !refresh->documentWhole || strcmp(moved, refresh->url) == 0 ||
        strnlen(moved, sizeof refresh->url) >= sizeof refresh->url) {
        return;
    }
    // Only the address the folder still has: one the user typed meanwhile stands.
    char address[kUrlCapacity];
    if (!ReadFeedUrl(refresh->folderId, address, sizeof address) ||
        strcmp(address, refresh->url) != 0 ||
        !WriteSetting(kFeedsSection, refresh->folderId, moved)) {
        return;
    }
    Trace("Fetch %s | %s moved for good to %s", refresh->url, refresh->folderId, moved);
    char from[kHtmlGrowth * kUrlCapacity];
    char to[kHtmlGrowth * kUrlCapacity];
    char html[2 * kHtmlGrowth * 2 * kUrlCapacity + 512];
    if (EscapeHtmlText(refresh->url, from, sizeof from) && EscapeHtmlText(moved, to, sizeof to) &&
        FormatText(html, sizeof html,
                   "<p>The feed moved for good from <a href=\"%s\">%s</a> to <a href=\"%s\">%s</a>."
                   "</p><p>Quillfeed asks for it at its new address from now on; the folder keeps "
                   "its messages and knows the items it holds.</p>",
                   from, from, to, to)) {
        static_cast<void>(AppendNotice(refresh, "This feed has moved", html));
    }
    static_cast<void>(CopyText(refresh->url, sizeof refresh->url, moved));
}

// The words of a download's failure, kept in the refresh's own record: the download goes before
// the refresh says how it went.
void KeepFailure(Refresh* refresh, const char* words) {
    static_cast<void>(CopyText(refresh->failureText, sizeof refresh->failureText, words));
    refresh->failure = refresh->failureText;
}

// A page instead of a feed: the feeds its head and the answer's Link header name, its head read
// to its end or the first kPageHeadCapacity bytes, whichever comes first.
void ReadPage(Refresh* refresh, AnswerStream* answer, const char* pageUrl) {
    std::unique_ptr<char[]> page(new (std::nothrow) char[kPageHeadCapacity]);
    if (page == nullptr) {
        refresh->failure = "out of memory";
        return;
    }
    size_t length = 0;
    size_t headEnd = 0;
    bool ended = false;
    while (!ended && length < kPageHeadCapacity) {
        const long got = answer->Read(page.get() + length, kPageHeadCapacity - length);
        if (got <= 0) {
            break;
        }
        length += static_cast<size_t>(got);
        ended = FindPageHeadEnd(page.get(), length, &headEnd);
    }
    refresh->found = FoundFeeds();
    FindHeadFeeds(page.get(), ended ? headEnd : length, pageUrl, &refresh->found);
    FindLinkHeaderFeeds(answer->Fields().links, pageUrl, &refresh->found);
    static_cast<void>(CopyText(refresh->pageUrl, sizeof refresh->pageUrl, pageUrl));
    if (refresh->found.count == 0) {
        refresh->failure = "the page names no feed";
    }
}

// The body of a successful answer: read as it arrives by the feed reader (or whoever asked for
// it), then to its end, so that the answer is known whole or cut.
void ReadBody(Refresh* refresh, Download* download) {
    AnswerStream* answer = download->Answer();
    size_t looked = 0;
    const char* start = answer->Lookahead(&looked);
    if (looked == 0 && answer->End() != AnswerEnd::kOpen && answer->End() != AnswerEnd::kWhole) {
        KeepFailure(refresh, download->Failure());  // nothing to read
        return;
    }
    const DocumentKind kind = KindOfDocument(start, looked, answer->Fields().contentType);
    if (kind == DocumentKind::kPage && refresh->readAnswer == nullptr && !refresh->followedPage) {
        // A page's head may name its feeds; the rest of it is not worth its download.
        ReadPage(refresh, answer, download->AnswerUrl());
        return;
    }
    if (kind != DocumentKind::kXml && kind != DocumentKind::kJson) {
        refresh->failure = "not a feed";
    }
    if (refresh->readAnswer != nullptr) {
        refresh->readAnswer(answer, refresh);
    } else {
        ReadFeedItems(refresh, answer, download->AnswerUrl());
    }
    // The rest of a page that is no feed is not worth its download: the refresh ends here.
    if (refresh->failure != nullptr && answer->End() == AnswerEnd::kOpen) {
        return;
    }
    download->Finish();
    if (download->Failure() != nullptr) {
        // The items that arrived before it ended stay; the next refresh completes the folder.
        Trace("Fetch %s | The answer ended early: %d\n", download->AnswerUrl(),
              static_cast<int>(answer->End()));
        KeepFailure(refresh, download->Failure());
        return;
    }
    // An answer whole by its framing may still hold a document that stops short (a server that
    // counts wrong, a proxy that cuts): the items before stand, and the refresh says so.
    if (refresh->failure == nullptr && refresh->documentFound && !refresh->documentWhole) {
        refresh->failure = "the feed ended before its end";
    }
    if (refresh->failure != nullptr) {
        return;
    }
    // A feed that moved for good is asked for at its new address from now on.
    FollowMove(refresh, *download);
    // The next request asks for the feed only if it changed since this whole answer, and only
    // when every new item was stored: otherwise the next one must bring the feed again.
    // Items that wait for their article are not stored yet: the validators wait with them.
    if (!refresh->waiting.empty()) {
        refresh->waitingAnswer.reset(new (std::nothrow) AnswerHeader(answer->Fields()));
    } else if (answer->Status() != 0 && refresh->counts.refused == 0 &&
               refresh->counts.postponed == 0) {
        KeepValidators(refresh->folderId, refresh->url, answer->Fields());
    }
}

// The status line's last word on a refresh: the folder and how it went, cut to the line's 100
// characters at the folder's name.
void Report(const Refresh& refresh) {
    const RefreshCounts& counts = refresh.counts;
    // The outcome is short enough for the line whatever the counts; what does not fit is the
    // folder's name, which is cut.
    char outcome[kStatusTextMax + 1];
    TextWriter words(outcome, sizeof outcome);
    if (refresh.failure != nullptr) {
        words.Put(refresh.failure);
    } else if (counts.appended == 0 && counts.refused == 0) {
        words.Put("nothing new");
    } else if (counts.appended > 0 && counts.alreadyHere > 0) {
        words.Format("%d new, %d already here", counts.appended, counts.alreadyHere);
    } else if (counts.appended > 0 && counts.refused > 0) {
        words.Format("%d new", counts.appended);
    } else if (counts.appended > 0) {
        words.Format("%d new message%s", counts.appended, counts.appended == 1 ? "" : "s");
    }
    // What the host did not take is said apart: it is not in the folder.
    if (counts.refused > 0) {
        static_cast<void>(
            (words.length() == 0 || words.Put("; ")) &&
            words.Format("%d could not be stored: %s", counts.refused,
                         counts.diskFull ? "the disk is full" : "the mail client refused them"));
    }
    if (counts.trouble != nullptr) {
        static_cast<void>(words.Put("; ") && words.Put(counts.trouble));
    }
    const char* display = g_hostApi.PXA_GetFolderDisplayName
                              ? g_hostApi.PXA_GetFolderDisplayName(refresh.folderId)
                              : nullptr;
    const char* name = display != nullptr && display[0] != '\0' ? display : refresh.folderId;
    const int room = static_cast<int>(kStatusTextMax) - 2 - static_cast<int>(strlen(outcome));
    ShowStatus("%.*s: %s", room > 0 ? room : 0, name, outcome);
    Trace("Fetch %s | %s: %s", refresh.url, refresh.folderId, outcome);
}

}  // namespace

namespace {

// The login of an address typed with one ("https://user:password@host/feed") goes into the login
// file, and the address is kept without it: the settings file never holds a password. False,
// with the failure said, when the login cannot be kept (nothing is fetched then: the password
// would stay in the settings file, and go nowhere safer).
bool KeepAddressLogin(Refresh* refresh, const char* section, const char* key, const char* loginKey,
                      char* address, size_t capacity) {
    Login taken;
    char plain[kUrlCapacity];
    const AddressLogin found = TakeLoginFromAddress(address, plain, sizeof plain, &taken);
    if (found == AddressLogin::kNone) {
        return true;
    }
    if (found == AddressLogin::kBad) {
        refresh->failure = "the login in the address cannot be read";
        return false;
    }
    if (!WriteLogin(loginKey, taken)) {
        refresh->failure = "the login in the address could not be kept safe";
        return false;
    }
    char kept[kUrlCapacity];
    if (ReadSetting(section, key, kept, sizeof kept) > 0 && strcmp(kept, address) == 0 &&
        !WriteSetting(section, key, plain)) {
        Trace("cannot take the login out of [%s] %s", section, key);
    }
    WipeBytes(kept, sizeof kept);
    WipeBytes(address, capacity);
    static_cast<void>(CopyText(address, capacity, plain));
    return true;
}

// The folder's login and the proxy's, and whether Basic may go in plain text. False when a
// login typed in an address cannot be kept safe.
bool ReadLogins(Refresh* refresh) {
    ReadSetting(kOptionsSection, kProxyOption, refresh->proxySetting, sizeof refresh->proxySetting);
    if (!KeepAddressLogin(refresh, kFeedsSection, refresh->folderId, refresh->folderId,
                          refresh->url, sizeof refresh->url) ||
        !KeepAddressLogin(refresh, kOptionsSection, kProxyOption, kProxyLoginKey,
                          refresh->proxySetting, sizeof refresh->proxySetting)) {
        return false;
    }
    refresh->loginUnreadable =
        ReadLogin(refresh->folderId, &refresh->login) == LoginFound::kUnreadable;
    if (ReadLogin(kProxyLoginKey, &refresh->proxyLogin) == LoginFound::kUnreadable) {
        Trace("the proxy's login cannot be read");
    }
    refresh->plainLogin = ReadSettingInt(kPlainLoginSection, refresh->folderId) == 1;
    return true;
}

// One address of the refresh: asked for (only if it changed since the folder's last whole answer,
// naming the client as the folder says, with its login and through its proxy), its answer's
// status heard, its body read; and what it says of later refreshes kept.
void FetchAndRead(Refresh* refresh) {
    if (!ReadLogins(refresh)) {
        return;
    }
    ConditionalLines(refresh->folderId, refresh->url, refresh->conditions,
                     sizeof refresh->conditions);
    ReadSetting(kUserAgentSection, refresh->folderId, refresh->userAgent,
                sizeof refresh->userAgent);
    DownloadSettings settings;
    settings.conditions = refresh->conditions;
    settings.userAgent = refresh->userAgent;
    settings.login = &refresh->login;
    settings.plainLogin = refresh->plainLogin;
    settings.proxySetting = refresh->proxySetting;
    settings.proxyLogin = &refresh->proxyLogin;
    // The download's buffers (its request with two logins' answers among them) are too large
    // for a worker's stack.
    std::unique_ptr<Download> download(new (std::nothrow)
                                           Download(refresh->url, refresh->limits, settings));
    if (download == nullptr) {
        refresh->failure = "out of memory";
        return;
    }
    if (!download->Open()) {
        KeepFailure(refresh, download->Failure());
    } else if (TakeStatus(refresh, *download)) {
        ReadBody(refresh, download.get());
    }
    KeepHints(refresh, *download);
    if (refresh->waiting.empty()) {
        return;
    }
    // The feed's connection and its turn at the host are given back before any article is asked
    // for: the articles of a feed's own host take the turns every other download takes.
    download.reset();
    TakeWaitingArticles(refresh);
    CloseSeenRecord(refresh);
    if (refresh->waitingAnswer != nullptr && refresh->waitingAnswer->status != 0 &&
        refresh->counts.refused == 0 && refresh->counts.postponed == 0 &&
        refresh->failure == nullptr) {
        KeepValidators(refresh->folderId, refresh->url, *refresh->waitingAnswer);
    }
    refresh->waitingAnswer.reset();
}

// The page named its feeds: the first is the folder's from now on (unless the user typed another
// address meanwhile), as its wire form, and the refresh goes on there.
void TakeFoundFeed(Refresh* refresh) {
    const char* chosen = refresh->found.feeds[0].url;
    char wire[kUrlCapacity];
    char address[kUrlCapacity];
    if (AsciiUrl(chosen, wire, sizeof wire) &&
        ReadFeedUrl(refresh->folderId, address, sizeof address) &&
        strcmp(address, refresh->url) == 0 &&
        !WriteSetting(kFeedsSection, refresh->folderId, wire)) {
        Trace("cannot keep %s as the address of %s", wire, refresh->folderId);
    }
    static_cast<void>(CopyText(refresh->url, sizeof refresh->url, chosen));
    refresh->failure = nullptr;
    refresh->followedPage = true;
}

// One message that lists every feed the page named, which one was chosen, and how to choose
// another.
void TellFoundFeeds(Refresh* refresh) {
    char page[kHtmlGrowth * kUrlCapacity];
    std::unique_ptr<char[]> html(new (std::nothrow) char[kFoundListCapacity]);
    if (html == nullptr || !EscapeHtmlText(refresh->pageUrl, page, sizeof page)) {
        return;
    }
    TextWriter w(html.get(), kFoundListCapacity);
    w.Format("<p>The address <a href=\"%s\">%s</a> is a page, not a feed. It names %s:</p><ul>",
             page, page, refresh->found.count == 1 ? "this feed" : "these feeds");
    for (size_t i = 0; i < refresh->found.count; ++i) {
        const FoundFeed& feed = refresh->found.feeds[i];
        char url[kHtmlGrowth * kUrlCapacity];
        char title[kHtmlGrowth * kFoundTitleCapacity];
        char type[kHtmlGrowth * kFoundTypeCapacity];
        if (EscapeHtmlText(feed.url, url, sizeof url) &&
            EscapeHtmlText(feed.title[0] != '\0' ? feed.title : feed.url, title, sizeof title) &&
            EscapeHtmlText(feed.type, type, sizeof type)) {
            w.Format("<li><b>%s</b> (%s): <a href=\"%s\">%s</a>%s</li>", title, type, url, url,
                     i == 0 ? " &mdash; followed now" : "");
        }
    }
    w.Put(
        "</ul><p>The folder follows the first from now on: its address in RSS Setup is that "
        "feed's. To follow another, type its address there.</p>");
    char subject[kItemTitleCapacity];
    const FoundFeed& chosen = refresh->found.feeds[0];
    static_cast<void>(FormatText(subject, sizeof subject, "This folder follows %s",
                                 chosen.title[0] != '\0' ? chosen.title : chosen.url));
    if (!w.cut()) {
        static_cast<void>(AppendNotice(refresh, subject, html.get()));
    }
}

}  // namespace

void RunRefresh(Refresh* refresh) {
    refresh->deadlineMs = SteadyMilliseconds() + refresh->limits.deadlineMs;
    FetchAndRead(refresh);
    // A page that names its feeds: the first is read at once, and the folder follows it.
    if (refresh->found.count > 0 && !refresh->followedPage) {
        TakeFoundFeed(refresh);
        FetchAndRead(refresh);
        TellFoundFeeds(refresh);
    }
    // How the folder fares, and the status line's last word.
    KeepHealth(refresh);
    Report(*refresh);
}

bool AppendNotice(Refresh* refresh, const char* title, const char* html) {
    std::unique_ptr<FeedItem> item(new (std::nothrow) FeedItem());
    if (item == nullptr || g_hostApi.PXA_AppendMessage == nullptr) {
        return false;
    }
    ReadFolder(refresh);
    static_cast<void>(CopyText(item->title, sizeof item->title, title) &&
                      CopyText(item->description, sizeof item->description, html) &&
                      CopyText(item->link, sizeof item->link, refresh->url) &&
                      CopyText(item->channelTitle, sizeof item->channelTitle, "Quillfeed"));
    // Each notice is a message of its own, with an id of its own: the feed's address alone would
    // give every notice of the folder one id.
    static_cast<void>(
        FormatText(item->guid, sizeof item->guid, "quillfeed-notice:%u:%s", refresh->now, title));
    if (!ComposeMessage(*item, refresh->folder, &refresh->scratch)) {
        return false;
    }
    return g_hostApi.PXA_AppendMessage(refresh->folderId, refresh->scratch.message) != 0;
}
