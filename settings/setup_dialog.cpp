#include "settings/setup_dialog.h"

#include <climits>
#include <cstring>

#include "base/hostapi.h"
#include "base/login_file.h"
#include "base/module.h"
#include "base/settings_file.h"
#include "base/status.h"
#include "base/text.h"
#include "res/resource.h"

namespace {

const char kErrorCaption[] = "Error";
const char kInvalidFolder[] = "Invalid Current Folder!";
const char kUrlRefused[] = "The feed URL must not hold line breaks or other control characters.";
const char kLoginUnreadable[] =
    "The user name or password in the feed URL cannot be read. Write each character that is "
    "neither a letter nor a digit as % and its two hexadecimal digits (@ as %40).";

// The refusal of an interval below its minimum, worded from the minimum itself.
void FormatRefusal(int minimum, char* out, size_t capacity) {
    // The longest number fits with room to spare.
    static_cast<void>(FormatText(out, capacity,
                                 "The interval must not be less than %d minute%s. Set to default "
                                 "value.",
                                 minimum, minimum == 1 ? "" : "s"));
}

// Copies the current folder's id into `folderId`. Without a current folder (or with an id too
// long to hold: a cut id would name another folder's settings) it tells the user, ends the
// dialog with IDCANCEL and answers false.
bool TakeCurrentFolder(HWND dialog, char* folderId) {
    const char* current = g_hostApi.PXA_GetCurrentFolder();
    if (current != nullptr && CopyText(folderId, kFolderIdCapacity, current)) {
        return true;
    }
    MessageBoxA(dialog, kInvalidFolder, kErrorCaption, MB_OK);
    EndDialog(dialog, IDCANCEL);
    return false;
}

void ShowInterval(HWND dialog, int control, int value, int shownForZero) {
    char text[kIntervalTextCapacity];
    // An int's decimal text always fits the field's capacity.
    static_cast<void>(FormatText(text, sizeof text, "%d", value == 0 ? shownForZero : value));
    SetDlgItemTextA(dialog, control, text);
}

// A style's dark sibling is shown in its place in the dark theme, so the list names the style
// alone; a dark style without a light one is a style of its own, and stays.
void HideDarkSiblings(HWND list) {
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = count - 1; i >= 0; --i) {
        char name[kStyleNameCapacity];
        char light[kStyleNameCapacity];
        const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        if (length == LB_ERR || length >= static_cast<LRESULT>(sizeof name) ||
            SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(name)) == LB_ERR) {
            continue;
        }
        if (LightStyleName(name, light, sizeof light) &&
            SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                         reinterpret_cast<LPARAM>(light)) != LB_ERR) {
            SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(i), 0);
        }
    }
}

void OnOpen(HWND dialog) {
    char folderId[kFolderIdCapacity];
    if (!TakeCurrentFolder(dialog, folderId)) {
        return;
    }
    char url[kUrlCapacity];
    char savedStyle[kStyleNameCapacity];
    ReadSetting(kFeedsSection, folderId, url, sizeof url);
    ReadSetting(kStylesSection, folderId, savedStyle, sizeof savedStyle);
    SetDlgItemTextA(dialog, IDC_RSS_URL, url);

    // The listing is of the directory itself: no wildcard, no trailing separator. A path that
    // does not fit is not listed at all rather than listing what its cut names.
    char styleDirectory[kPathCapacity];
    if (StyleDirectoryPath(styleDirectory, sizeof styleDirectory)) {
        DlgDirListA(dialog, styleDirectory, IDC_STYLE_LIST, IDC_STYLE_PATH, DDL_READWRITE);
    }
    HWND list = GetDlgItem(dialog, IDC_STYLE_LIST);
    HideDarkSiblings(list);
    LRESULT found = SendMessageA(list, LB_FINDSTRING, static_cast<WPARAM>(-1),
                                 reinterpret_cast<LPARAM>(LastPathComponent(savedStyle, "\\")));
    if (found != LB_ERR) {
        SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(found), 0);
    }

    ShowInterval(dialog, IDC_CLICK_REFRESH, ReadSettingInt(kClickRefreshSection, folderId),
                 kMinimumClickRefreshMinutes);
    ShowInterval(dialog, IDC_AUTO_REFRESH, ReadSettingInt(kAutoRefreshSection, folderId),
                 kMinimumAutoRefreshMinutes);

    HWND urlField = GetDlgItem(dialog, IDC_RSS_URL);
    SetFocus(urlField);
    SendMessageA(urlField, EM_SETSEL, 0, static_cast<LPARAM>(strlen(url)));
}

// How an interval field's text reads back as the triggers read it.
enum class IntervalReading {
    kFits,          // a whole number (an optional sign and digits) from the minimum to INT_MAX
    kBelowMinimum,  // the number it begins with is below the minimum (or it begins with none)
    kNotANumber,    // it goes on after its number, or the number is too large to read back
};

IntervalReading ReadInterval(const char* text, int minimum) {
    if (LeadingNumber(text) < minimum) {
        return IntervalReading::kBelowMinimum;
    }
    // The profile functions read a number in 32 bits: "4294967315" would come back as 19 and
    // "2147483648" as a negative number; "20abc" would be stored as typed.
    const char* at = text;
    if (*at == '+') {
        ++at;
    }
    long long value = 0;
    for (; *at >= '0' && *at <= '9'; ++at) {
        value = value * 10 + (*at - '0');
        if (value > INT_MAX) {
            return IntervalReading::kNotANumber;
        }
    }
    return *at == '\0' && at != text ? IntervalReading::kFits : IntervalReading::kNotANumber;
}

// Reads an interval field. When it does not read back as a number of at least `minimum` it tells
// the user, puts the minimum back, focuses the field and answers false; the dialog stays open.
bool TakeInterval(HWND dialog, int control, int minimum, char* text) {
    // The field takes only digits from the keyboard, but pasted text may hold anything.
    GetDlgItemTextA(dialog, control, text, kIntervalTextCapacity);
    const IntervalReading reading = ReadInterval(text, minimum);
    if (reading == IntervalReading::kFits) {
        return true;
    }
    char refusal[kFormatCapacity];
    if (reading == IntervalReading::kBelowMinimum) {
        FormatRefusal(minimum, refusal, sizeof refusal);
    } else {
        static_cast<void>(FormatText(refusal, sizeof refusal,
                                     "The interval must be a whole number of minutes, at most %d. "
                                     "Set to default value.",
                                     INT_MAX));
    }
    // No owner: the dialog stays enabled while the box is up.
    MessageBoxA(nullptr, refusal, kErrorCaption, MB_OK);
    ShowInterval(dialog, control, minimum, minimum);
    SetFocus(GetDlgItem(dialog, control));
    return false;
}

// Writes one entry; when it cannot be written, tells the user where the settings are and answers
// false, leaving the dialog open, since closing it would look like a saved setting.
bool Save(HWND dialog, const char* section, const char* folderId, const char* value) {
    if (WriteSetting(section, folderId, value)) {
        return true;
    }
    char message[kFormatCapacity];
    static_cast<void>(FormatText(message, sizeof message, "The settings could not be saved to %s.",
                                 SettingsFilePath));
    MessageBoxA(dialog, message, kErrorCaption, MB_OK);
    return false;
}

// Each entry is written as soon as it is read, so a refused interval leaves what came before it
// written.
void OnOk(HWND dialog) {
    char folderId[kFolderIdCapacity];
    if (!TakeCurrentFolder(dialog, folderId)) {
        return;
    }
    char url[kUrlCapacity] = "";
    GetDlgItemTextA(dialog, IDC_RSS_URL, url, sizeof url);
    // A line break in a pasted URL would write sections and keys of its own into the file.
    if (!IsSettingText(url)) {
        MessageBoxA(nullptr, kUrlRefused, kErrorCaption, MB_OK);
        SetFocus(GetDlgItem(dialog, IDC_RSS_URL));
        return;
    }
    // A login typed in the address ("https://name:password@host/feed") goes into the login
    // file, protected; the settings file and the field keep the address without it.
    Login login;
    char plain[kUrlCapacity];
    const AddressLogin typed = TakeLoginFromAddress(url, plain, sizeof plain, &login);
    if (typed == AddressLogin::kBad) {
        MessageBoxA(nullptr, kLoginUnreadable, kErrorCaption, MB_OK);
        SetFocus(GetDlgItem(dialog, IDC_RSS_URL));
        return;
    }
    if (typed == AddressLogin::kTaken) {
        if (!WriteLogin(folderId, login)) {
            char path[kSettingsPathCapacity + 16];
            char message[kFormatCapacity];
            static_cast<void>(LoginFilePath(path, sizeof path));
            static_cast<void>(
                FormatText(message, sizeof message, "The login could not be saved to %s.", path));
            MessageBoxA(dialog, message, kErrorCaption, MB_OK);
            return;
        }
        WipeBytes(url, sizeof url);
        static_cast<void>(CopyText(url, sizeof url, plain));
        SetDlgItemTextA(dialog, IDC_RSS_URL, url);
    }
    char before[kUrlCapacity];
    ReadSetting(kFeedsSection, folderId, before, sizeof before);
    if (!Save(dialog, kFeedsSection, folderId, url)) {
        return;
    }
    // A login belongs to its host: an address removed, or moved to another host, takes it along.
    Login kept;
    char host[kUrlCapacity];
    const bool forget =
        url[0] == '\0' ||
        (typed == AddressLogin::kNone && ReadLogin(folderId, &kept) == LoginFound::kFound &&
         (!AddressHost(url, host, sizeof host) || strcmp(host, kept.host) != 0));
    if (forget && !DeleteLogin(folderId)) {
        Trace("cannot forget the login of %s", folderId);
    }
    // Another address is another feed: how the old one fared, and what its publisher asked,
    // say nothing of it.
    if (strcmp(before, url) != 0) {
        static_cast<void>(DeleteSetting(kHealthSection, folderId));
        static_cast<void>(DeleteSetting(kHintsSection, folderId));
    }

    // With no entry selected (an empty or missing style directory, or a saved style that no file
    // name begins with) the value written is empty, which means "default.css". The dialog saves
    // what it shows: keeping an old value that names no listed file would leave the folder
    // pointing at a stylesheet the user cannot see or pick, and probably one that is gone.
    char style[kStyleNameCapacity] = "";
    if (SendMessageA(GetDlgItem(dialog, IDC_STYLE_LIST), LB_GETCURSEL, 0, 0) != LB_ERR) {
        DlgDirSelectExA(dialog, style, sizeof style, IDC_STYLE_LIST);
    }
    if (!Save(dialog, kStylesSection, folderId, style)) {
        return;
    }

    // The texts are written as typed (leading zeros and all), not re-formatted.
    char click[kIntervalTextCapacity] = "";
    if (!TakeInterval(dialog, IDC_CLICK_REFRESH, kMinimumClickRefreshMinutes, click) ||
        !Save(dialog, kClickRefreshSection, folderId, click)) {
        return;
    }
    char autoRefresh[kIntervalTextCapacity] = "";
    if (!TakeInterval(dialog, IDC_AUTO_REFRESH, kMinimumAutoRefreshMinutes, autoRefresh) ||
        !Save(dialog, kAutoRefreshSection, folderId, autoRefresh)) {
        return;
    }
    EndDialog(dialog, IDOK);
}

}  // namespace

INT_PTR CALLBACK SetupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            OnOpen(dialog);
            // FALSE: the focus stays where OnOpen put it.
            return FALSE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                    OnOk(dialog);
                    return TRUE;
                case IDCANCEL:
                    EndDialog(dialog, IDCANCEL);
                    return TRUE;
                default:
                    // Notifications of the list and the edit fields.
                    return FALSE;
            }
        default:
            return FALSE;
    }
}
