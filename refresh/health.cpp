#include "refresh/health.h"

#include <cstring>

#include "base/settings_file.h"
#include "base/status.h"
#include "base/text.h"
#include "compose/compose.h"
#include "compose/html_sanitizer.h"
#include "refresh/refresh.h"

namespace {

// The outcome a folder's health keeps once its feed works again.
const char kWorking[] = "the feed was read";

// What the user can do about a failure, by its words: the first row whose mark they hold.
struct Advice {
    const char* mark;
    const char* words;
};
const Advice kAdvice[] = {
    {"the proxy",
     "The proxy of your network is in the way. Check the proxy in Windows' Internet settings, or "
     "name the one to use in the settings file's [Options] Proxy (Proxy=none for none)."},
    {"login was refused",
     "The site refused the user name and password. Type the feed's address with the right ones "
     "in RSS Setup, as https://name:password@host/feed."},
    {"over plain http",
     "The site asks for a password over plain http, where anyone on the way could read it. Use "
     "its https address if it has one; or allow it for this folder in the settings file's "
     "[PlainLogin] section."},
    {"saved login",
     "The saved password cannot be read: the file of logins beside the settings file may be "
     "damaged, or belong to another Windows user. Type the address with the user name and "
     "password in RSS Setup again."},
    {"host not found",
     "The address's host no longer resolves: the site may be gone, or its name may have "
     "changed. Check the address in RSS Setup."},
    {"browser check",
     "The site lets only browsers in. It may let Quillfeed in under a browser's name: give one "
     "for this folder in the settings file's [UserAgent] section."},
    {"certificate",
     "The site's certificate does not hold, so the connection is refused to keep the feed "
     "genuine: only the site's owner can put it right."},
    {"(404)",
     "The address no longer gives the feed: the site may have moved it. Open the site in a "
     "browser, find its feed and type the new address in RSS Setup."},
    {"not a feed",
     "The address gives a page, not a feed. Open the site in a browser, find its feed and type "
     "its address in RSS Setup."},
    {"(401)",
     "The site asks who you are. Type the feed's address with your user name and password in "
     "RSS Setup, as https://name:password@host/feed: Quillfeed keeps the password apart, "
     "protected, and shows the address without it."},
    {"(403)", "The site refuses Quillfeed the feed."},
    {"(5", "The server fails: this often passes by itself. If it lasts, tell the site's owner."},
    {"in time", "The server does not answer: it may be down, or the network in the way."},
    {"connect",
     "Nothing answers at the address: the server may be down, or the network in the way."},
    {"", "Check the address in RSS Setup, and whether the site still publishes the feed."},
};

const char* AdviceFor(const char* outcome) {
    for (const Advice& advice : kAdvice) {
        if (strstr(outcome, advice.mark) != nullptr) {
            return advice.words;
        }
    }
    return kAdvice[sizeof kAdvice / sizeof kAdvice[0] - 1].words;
}

// "since Tue, 08 Dec 2026 10:00:00 +0100" for the messages, in the local zone.
void SinceText(unsigned since, char* out, size_t capacity) {
    FormatLocalTime(static_cast<time_t>(since), out, capacity);
}

void WriteFolderHealth(const char* folderId, const FolderHealth& health) {
    char value[kStatusTextMax + 64];
    // The words may be anything a status line shows, but never a line break.
    if (!FormatText(value, sizeof value, "%u %u %d %s", health.failures, health.since,
                    health.told ? 1 : 0, health.outcome) ||
        !WriteSetting(kHealthSection, folderId, value)) {
        Trace("cannot keep the health of %s", folderId);
    }
}

// The message that says a feed fails: what, since when, what the server said, what to do.
bool TellFailing(Refresh* refresh, const FolderHealth& health) {
    char since[kTimeTextCapacity];
    char url[kHtmlGrowth * kUrlCapacity];
    char outcome[kHtmlGrowth * sizeof health.outcome];
    char title[kItemTitleCapacity];
    char html[2 * kHtmlGrowth * kUrlCapacity + kHtmlGrowth * sizeof health.outcome + 1024];
    SinceText(health.since, since, sizeof since);
    return EscapeHtmlText(refresh->url, url, sizeof url) &&
           EscapeHtmlText(health.outcome, outcome, sizeof outcome) &&
           FormatText(title, sizeof title, "This feed has failed since %s", since) &&
           FormatText(html, sizeof html,
                      "<p>Since %s, %u refreshes of this folder's feed have failed. The last one "
                      "said: <b>%s</b>.</p><p>The feed's address is <a href=\"%s\">%s</a>.</p>"
                      "<p>%s</p><p>Quillfeed goes on trying, less often while it fails (once a day "
                      "at the least), and says so here when the feed works again. Opening the "
                      "folder or Update RSS tries at once.</p>",
                      since, health.failures, outcome, url, url, AdviceFor(health.outcome)) &&
           AppendNotice(refresh, title, html);
}

// The message that says a feed that failed works again.
void TellWorking(Refresh* refresh, const FolderHealth& health) {
    char since[kTimeTextCapacity];
    char outcome[kHtmlGrowth * sizeof health.outcome];
    char html[kHtmlGrowth * sizeof health.outcome + 512];
    SinceText(health.since, since, sizeof since);
    if (EscapeHtmlText(health.outcome, outcome, sizeof outcome) &&
        FormatText(html, sizeof html,
                   "<p>The feed works again. It had failed since %s, %u times; the last failure "
                   "said: %s.</p>",
                   since, health.failures, outcome)) {
        static_cast<void>(AppendNotice(refresh, "This feed works again", html));
    }
}

}  // namespace

FolderHealth ReadFolderHealth(const char* folderId) {
    FolderHealth health;
    char value[kStatusTextMax + 64];
    if (ReadSetting(kHealthSection, folderId, value, sizeof value) == 0) {
        return health;
    }
    // "failures since told words": three numbers, then the words.
    const char* at = value;
    unsigned long long numbers[3] = {};
    for (unsigned long long& number : numbers) {
        if (!IsAsciiDigit(*at)) {
            return FolderHealth();
        }
        for (; IsAsciiDigit(*at); ++at) {
            number = number < 0xFFFFFFFFu ? number * 10 + static_cast<unsigned>(*at - '0') : number;
        }
        if (*at == ' ') {
            ++at;
        }
    }
    health.failures = static_cast<unsigned>(numbers[0] < 0xFFFFFFFFu ? numbers[0] : 0xFFFFFFFFu);
    health.since = static_cast<unsigned>(numbers[1] < 0xFFFFFFFFu ? numbers[1] : 0xFFFFFFFFu);
    health.told = numbers[2] != 0;
    static_cast<void>(CopyText(health.outcome, sizeof health.outcome, at));
    return health;
}

unsigned BackoffSeconds(unsigned failures) {
    static const unsigned kWaits[] = {0, 3600, 4 * 3600, 12 * 3600, 24 * 3600};
    constexpr unsigned kSteps = sizeof kWaits / sizeof kWaits[0];
    return kWaits[failures < kSteps ? failures : kSteps - 1];
}

void KeepHealth(Refresh* refresh) {
    FolderHealth health = ReadFolderHealth(refresh->folderId);
    const bool failed = refresh->failure != nullptr && strcmp(refresh->failure, "no change") != 0;
    if (!failed) {
        // A folder that never failed keeps no entry, and one that works on is not written again.
        if (health.failures == 0 && !health.told) {
            return;
        }
        if (health.told) {
            TellWorking(refresh, health);
        }
        health = FolderHealth();
        static_cast<void>(CopyText(health.outcome, sizeof health.outcome, kWorking));
        WriteFolderHealth(refresh->folderId, health);
        return;
    }
    if (health.failures == 0) {
        health.since = refresh->now;
    }
    if (health.failures < 0xFFFFFFFFu) {
        ++health.failures;
    }
    static_cast<void>(CopyText(health.outcome, sizeof health.outcome, refresh->failure));
    // A feed gone says so itself, once; any other failure after long enough.
    const bool gone = strstr(refresh->failure, "(410)") != nullptr;
    if (gone) {
        health.told = true;
    } else if (!health.told && health.failures >= kTellAfterFailures &&
               refresh->now - health.since >= kTellAfterSeconds) {
        health.told = TellFailing(refresh, health);
    }
    WriteFolderHealth(refresh->folderId, health);
}
