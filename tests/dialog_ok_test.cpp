// What OK and Cancel of the set-up dialog write, and what they refuse.
#include <cstring>
#include <filesystem>

#include "compose/compose.h"
#include "host/commands.h"
#include "res/resource.h"
#include "base/login_file.h"
#include "base/settings_file.h"
#include "settings/setup_dialog.h"
#include "tests/dialog_support.h"
#include "tests/support.h"

namespace {

const char kAbsent[] = "<absent>";
const char kClickRefused[] = "The interval must not be less than 1 minute. Set to default value.";
const char kAutoRefused[] = "The interval must not be less than 20 minutes. Set to default value.";
const char kNotANumber[] =
    "The interval must be a whole number of minutes, at most 2147483647. Set to default value.";

struct OkCase {
    const char* name;
    const char* click;  // typed into the field; null: left as shown
    const char* autoRefresh;
    // What is found afterwards.
    int result;
    const char* refusal;  // the one message box; null: none
    const char* clickWritten;
    const char* autoWritten;
    int focus;  // the focused field after a refusal
    const char* shownAfter;
};

class DialogOk : public SetupFixture, public testing::WithParamInterface<OkCase> {};

TEST_P(DialogOk, WritesInOrderUntilAnIntervalIsRefused) {
    const OkCase& c = GetParam();
    AddStyles({"Blue.css", "default.css"});
    SetCurrentFolder("News");
    PutSetting(kLastUpdateTimeSection, "News", "1234");
    ScriptedUser user;
    user.SetText(IDC_RSS_URL, "http://example.org/feed");
    user.Select(IDC_STYLE_LIST, "blue");
    if (c.click != nullptr) {
        user.SetText(IDC_CLICK_REFRESH, c.click);
    }
    if (c.autoRefresh != nullptr) {
        user.SetText(IDC_AUTO_REFRESH, c.autoRefresh);
    }
    user.Press(IDOK);
    user.Look(kSetupFields, 0);  // only reached when OK was refused

    EXPECT_EQ(c.result, RssSetupCommand(nullptr, 0));
    // URL and style are written before any interval is looked at.
    EXPECT_EQ("http://example.org/feed", Setting(kFeedsSection, "News"));
    EXPECT_EQ("Blue.css", Setting(kStylesSection, "News"));
    EXPECT_EQ(c.clickWritten, Setting(kClickRefreshSection, "News"));
    EXPECT_EQ(c.autoWritten, Setting(kAutoRefreshSection, "News"));
    EXPECT_EQ("1234", Setting(kLastUpdateTimeSection, "News")) << "the schedule is never touched";
    if (c.refusal == nullptr) {
        EXPECT_TRUE(user.MessageBoxes().empty());
        EXPECT_TRUE(user.Looks().empty());
        return;
    }
    ASSERT_EQ(1u, user.MessageBoxes().size());
    EXPECT_EQ("Error", user.MessageBoxes()[0].caption);
    EXPECT_EQ(c.refusal, user.MessageBoxes()[0].text);
    EXPECT_FALSE(user.MessageBoxes()[0].owned) << "the dialog stays enabled under the box";
    ASSERT_EQ(1u, user.Looks().size()) << "the dialog stays open after a refusal";
    EXPECT_EQ(c.focus, user.Looks()[0].focus);
    EXPECT_EQ(c.shownAfter, user.Looks()[0].Text(c.focus));
    EXPECT_TRUE(user.RanOut());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialogOk,
    testing::Values(OkCase{"defaults", nullptr, nullptr, IDOK, nullptr, "1", "20", 0, ""},
                    OkCase{"minimums", "1", "20", IDOK, nullptr, "1", "20", 0, ""},
                    OkCase{"leadingZeros", "007", "0020", IDOK, nullptr, "007", "0020", 0, ""},
                    // Typed text must read back as the number it shows: "20abc" would be stored as
                    // typed, and numbers beyond 32-bit ints would read back as others.
                    OkCase{"digitsThenOther", "12abc", "30", IDCANCEL, kNotANumber, kAbsent,
                           kAbsent, IDC_CLICK_REFRESH, "1"},
                    OkCase{"autoDigitsThenOther", "5", "30 min", IDCANCEL, kNotANumber, "5",
                           kAbsent, IDC_AUTO_REFRESH, "20"},
                    OkCase{"wrapsTo19", "5", "4294967315", IDCANCEL, kNotANumber, "5", kAbsent,
                           IDC_AUTO_REFRESH, "20"},
                    OkCase{"readsBackNegative", "2147483648", "30", IDCANCEL, kNotANumber, kAbsent,
                           kAbsent, IDC_CLICK_REFRESH, "1"},
                    OkCase{"largestInt", "2147483647", "2147483647", IDOK, nullptr, "2147483647",
                           "2147483647", 0, ""},
                    OkCase{"signed", "+5", "+25", IDOK, nullptr, "+5", "+25", 0, ""},
                    OkCase{"clickZero", "0", "30", IDCANCEL, kClickRefused, kAbsent, kAbsent,
                           IDC_CLICK_REFRESH, "1"},
                    OkCase{"clickNegative", "-1", "30", IDCANCEL, kClickRefused, kAbsent, kAbsent,
                           IDC_CLICK_REFRESH, "1"},
                    OkCase{"clickEmpty", "", "30", IDCANCEL, kClickRefused, kAbsent, kAbsent,
                           IDC_CLICK_REFRESH, "1"},
                    OkCase{"clickNotANumber", "abc", "30", IDCANCEL, kClickRefused, kAbsent,
                           kAbsent, IDC_CLICK_REFRESH, "1"},
                    OkCase{"auto19", "5", "19", IDCANCEL, kAutoRefused, "5", kAbsent,
                           IDC_AUTO_REFRESH, "20"},
                    OkCase{"auto10", "007", "10", IDCANCEL, kAutoRefused, "007", kAbsent,
                           IDC_AUTO_REFRESH, "20"},
                    // Only 19 characters are read, which is still far beyond what reads back.
                    OkCase{"longInterval", "12345678901234567890", "98765432109876543210", IDCANCEL,
                           kNotANumber, kAbsent, kAbsent, IDC_CLICK_REFRESH, "1"},
                    OkCase{"hugeNegative", "-99999999999999", "30", IDCANCEL, kClickRefused,
                           kAbsent, kAbsent, IDC_CLICK_REFRESH, "1"}),
    [](const testing::TestParamInfo<OkCase>& info) { return std::string(info.param.name); });

TEST_F(SetupFixture, DialogStoredAutoIntervalBelowTheMinimumIsRefusedUntilCorrected) {
    AddStyles({"default.css"});
    SetCurrentFolder("News");
    PutSetting(kAutoRefreshSection, "News", "5");
    ScriptedUser user;
    user.Look(kSetupFields, 0);
    user.Press(IDOK);
    user.Look(kSetupFields, 0);
    user.Press(IDOK);  // the field now shows 20

    EXPECT_EQ(IDOK, RssSetupCommand(nullptr, 0));
    ASSERT_EQ(2u, user.Looks().size());
    EXPECT_EQ("5", user.Looks()[0].Text(IDC_AUTO_REFRESH));
    EXPECT_EQ("20", user.Looks()[1].Text(IDC_AUTO_REFRESH));
    ASSERT_EQ(1u, user.MessageBoxes().size());
    EXPECT_EQ(kAutoRefused, user.MessageBoxes()[0].text);
    EXPECT_EQ("20", Setting(kAutoRefreshSection, "News"));
    EXPECT_EQ("1", Setting(kClickRefreshSection, "News"));
}

TEST_F(SetupFixture, DialogCancelAfterARefusedOkKeepsWhatWasWrittenBeforeTheRefusal) {
    AddStyles({"Blue.css"});
    SetCurrentFolder("News");
    PutSetting(kAutoRefreshSection, "News", "60");
    ScriptedUser user;
    user.SetText(IDC_RSS_URL, "http://example.org/feed");
    user.Select(IDC_STYLE_LIST, "BLUE");
    user.SetText(IDC_CLICK_REFRESH, "3");
    user.SetText(IDC_AUTO_REFRESH, "10");
    user.Press(IDOK);
    user.Press(IDCANCEL);

    EXPECT_EQ(IDCANCEL, RssSetupCommand(nullptr, 0));
    EXPECT_FALSE(user.RanOut());
    EXPECT_EQ("http://example.org/feed", Setting(kFeedsSection, "News"));
    EXPECT_EQ("Blue.css", Setting(kStylesSection, "News"));
    EXPECT_EQ("3", Setting(kClickRefreshSection, "News"));
    EXPECT_EQ("60", Setting(kAutoRefreshSection, "News")) << "the refused value is not written";
}

TEST_F(SetupFixture, DialogCancelWritesNothing) {
    AddStyles({"Blue.css"});
    SetCurrentFolder("News");
    ScriptedUser user;
    user.SetText(IDC_RSS_URL, "http://example.org/feed");
    user.SetText(IDC_CLICK_REFRESH, "3");
    user.Press(IDCANCEL);
    EXPECT_EQ(IDCANCEL, RssSetupCommand(nullptr, 0));
    EXPECT_FALSE(SettingsFileExists());
    EXPECT_TRUE(user.MessageBoxes().empty());
}

TEST_F(SetupFixture, DialogOkWithAnEmptyUrlRegistersTheFolderWithoutMakingItAFeedFolder) {
    SetCurrentFolder("News");
    PutSetting(kFeedsSection, "News", "http://example.org/old");
    ScriptedUser user;
    user.SetText(IDC_RSS_URL, "");
    user.Press(IDOK);
    EXPECT_EQ(IDOK, RssSetupCommand(nullptr, 0));
    EXPECT_EQ("", Setting(kFeedsSection, "News"));
    char url[kUrlCapacity];
    EXPECT_FALSE(ReadFeedUrl("News", url, sizeof url));
    char keys[256] = {};
    ReadSettingKeys(kFeedsSection, keys, sizeof keys);
    EXPECT_STREQ("News", keys);
}

TEST_F(SetupFixture, DialogOkSaysWhereTheSettingsCouldNotBeSavedAndStaysOpen) {
    AddStyles({"Blue.css"});
    SetCurrentFolder("News");
    // A directory where the settings file should be: no write can succeed.
    std::filesystem::create_directories(SettingsFilePath);
    ScriptedUser user;
    user.SetText(IDC_RSS_URL, "http://example.org/feed");
    user.Press(IDOK);
    EXPECT_EQ(IDCANCEL, RssSetupCommand(nullptr, 0));
    EXPECT_TRUE(user.RanOut()) << "the dialog stays open: nothing was saved";
    ASSERT_EQ(1u, user.MessageBoxes().size());
    EXPECT_EQ("Error", user.MessageBoxes()[0].caption);
    EXPECT_EQ(std::string("The settings could not be saved to ") + SettingsFilePath + ".",
              user.MessageBoxes()[0].text);
}

TEST_F(SetupFixture, DialogOkRefusesAUrlWithALineBreakOrOtherControlCharacter) {
    for (const char* url : {"http://example.org/feed\r\n[Feeds]\r\nEvil=x", "http://a/\tb"}) {
        SCOPED_TRACE(url);
        SetCurrentFolder("News");
        ScriptedUser user;
        user.SetText(IDC_RSS_URL, url);
        user.Press(IDOK);
        user.Look(kSetupFields, 0);
        EXPECT_EQ(IDCANCEL, RssSetupCommand(nullptr, 0));
        EXPECT_FALSE(SettingsFileExists()) << "nothing is written";
        ASSERT_EQ(1u, user.MessageBoxes().size());
        EXPECT_EQ("The feed URL must not hold line breaks or other control characters.",
                  user.MessageBoxes()[0].text);
        ASSERT_EQ(1u, user.Looks().size());
        EXPECT_EQ(IDC_RSS_URL, user.Looks()[0].focus);
    }
}

// A login typed in the address goes into the login file: the settings file keeps the address
// without it. An address of another host, or none, forgets it; one of the same host keeps it.
TEST_F(SetupFixture, DialogOkKeepsATypedLoginApartAndForgetsItWithItsAddress) {
    SetCurrentFolder("News");
    const struct {
        const char* typed;
        const char* stored;
        bool loginKept;
    } steps[] = {
        {"https://alice:s3cret@feeds.example/private", "https://feeds.example/private", true},
        {"https://feeds.example/other", "https://feeds.example/other", true},
        {"https://elsewhere.example/feed", "https://elsewhere.example/feed", false},
        {"https://alice:s3cret@feeds.example/private", "https://feeds.example/private", true},
        {"", "", false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.typed);
        ScriptedUser user;
        user.SetText(IDC_RSS_URL, step.typed);
        user.Press(IDOK);
        EXPECT_EQ(IDOK, RssSetupCommand(nullptr, 0));
        EXPECT_EQ(step.stored, Setting(kFeedsSection, "News"));
        Login login;
        EXPECT_EQ(ReadLogin("News", &login) == LoginFound::kFound, step.loginKept);
        EXPECT_EQ(ReadFile(SettingsFilePath).find("s3cret"), std::string::npos);
    }
    // A login that cannot be read is said, and nothing is written.
    ScriptedUser user;
    user.SetText(IDC_RSS_URL, "https://al%ZZ:s3cret@feeds.example/");
    user.Press(IDOK);
    EXPECT_EQ(IDCANCEL, RssSetupCommand(nullptr, 0));
    ASSERT_EQ(1u, user.MessageBoxes().size());
    EXPECT_NE(user.MessageBoxes()[0].text.find("cannot be read"), std::string::npos);
    EXPECT_EQ("", Setting(kFeedsSection, "News"));
}

TEST_F(SetupFixture, DialogOkWritesAtMost1023CharactersOfUrl) {
    SetCurrentFolder("News");
    std::string url = "http://example.org/" + std::string(1100, 'a');
    ScriptedUser user;
    user.SetText(IDC_RSS_URL, url.c_str());
    user.Press(IDOK);
    EXPECT_EQ(IDOK, RssSetupCommand(nullptr, 0));
    EXPECT_EQ(url.substr(0, kUrlCapacity - 1), Setting(kFeedsSection, "News"));
}

// With no entry selected OK writes an empty "Styles" value (default.css), whatever was saved.
struct NoSelectionCase {
    const char* name;
    bool styleDirectory;
    const char* saved;
    bool deselect;
};

class DialogOkWithoutSelection : public SetupFixture,
                                 public testing::WithParamInterface<NoSelectionCase> {};

TEST_P(DialogOkWithoutSelection, WritesAnEmptyStyle) {
    const NoSelectionCase& c = GetParam();
    if (c.styleDirectory) {
        AddStyles({"Blue.css"});
    } else {
        RemoveStyleDirectory();
    }
    SetCurrentFolder("News");
    PutSetting(kStylesSection, "News", c.saved);
    ScriptedUser user;
    if (c.deselect) {
        user.Select(IDC_STYLE_LIST, nullptr);
    }
    user.Press(IDOK);
    EXPECT_EQ(IDOK, RssSetupCommand(nullptr, 0));
    EXPECT_EQ("", Setting(kStylesSection, "News"));
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogOkWithoutSelection,
                         testing::Values(NoSelectionCase{"missingDirectory", false, "Blue.css",
                                                         false},
                                         NoSelectionCase{"savedStyleGone", true, "Gone.css", false},
                                         NoSelectionCase{"userDeselected", true, "Blue.css", true}),
                         [](const testing::TestParamInfo<NoSelectionCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SetupFixture, DialogOkWhenTheFolderHasGoneSaysSoAndWritesNothing) {
    Fake().currentFolders = {"News", nullptr};
    ScriptedUser user;
    user.SetText(IDC_RSS_URL, "http://example.org/feed");
    user.Press(IDOK);
    EXPECT_EQ(IDCANCEL, RssSetupCommand(nullptr, 0));
    ASSERT_EQ(1u, user.MessageBoxes().size());
    EXPECT_EQ("Invalid Current Folder!", user.MessageBoxes()[0].text);
    EXPECT_TRUE(user.MessageBoxes()[0].owned);
    EXPECT_FALSE(SettingsFileExists());
}

TEST_F(SetupFixture, DialogSavedStyleWithDirectoryPartIsReplacedByTheFileNameOnOk) {
    AddStyles({"Blue.css", "Dark.css"});
    SetCurrentFolder("News");
    PutSetting(kStylesSection, "News", "themes\\DARK.CSS");
    ScriptedUser user;
    user.Press(IDOK);
    EXPECT_EQ(IDOK, RssSetupCommand(nullptr, 0));
    EXPECT_EQ("Dark.css", Setting(kStylesSection, "News"));
}

TEST_F(SetupFixture, DialogProcedureLeavesOtherMessagesAndCommandsAlone) {
    SetCurrentFolder("News");
    // Neither a message it does not handle nor a control's notification ends or writes anything.
    const UINT kPaint = 0x000F;
    EXPECT_EQ(FALSE, SetupDialogProc(nullptr, kPaint, 0, 0));
    EXPECT_EQ(FALSE, SetupDialogProc(nullptr, WM_COMMAND, MAKEWPARAM(IDC_STYLE_LIST, 1), 0));
    EXPECT_FALSE(SettingsFileExists());
}

}  // namespace
