// Logins and proxies, short of the network: the challenges servers write and the answers to them,
// the login file, the logins typed in addresses, and which requests go through which proxy.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "base/login_file.h"
#include "base/module.h"
#include "base/text.h"
#include "fetch/challenge.h"
#include "fetch/login_exchange.h"
#include "fetch/proxy.h"
#include "tests/support.h"

namespace {

// RFC 7616's example, which gives the response for both algorithms.
const char kRfcChallenges[] =
    "Digest realm=\"http-auth@example.org\", qop=\"auth, auth-int\", algorithm=SHA-256, "
    "nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", "
    "opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\", "
    "Digest realm=\"http-auth@example.org\", qop=\"auth, auth-int\", algorithm=MD5, "
    "nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", "
    "opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\"";

std::string Answer(const DigestChallenge& challenge, const char* user = "Mufasa") {
    const DigestRequest request = {user,
                                   "Circle of Life",
                                   "GET",
                                   "/dir/index.html",
                                   "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ",
                                   1};
    char out[kAuthorizationCapacity];
    EXPECT_TRUE(DigestAnswer(challenge, request, out, sizeof out));
    return out;
}

TEST(Challenges, DigestAnswersAreThoseOfTheStandardsExample) {
    Challenges offered;
    ReadChallenges(kRfcChallenges, &offered);
    ASSERT_TRUE(offered.digest.offered);
    EXPECT_EQ(offered.digest.hash, DigestKind::kSha256) << "SHA-256 is taken before MD5";
    const std::string sha256 = Answer(offered.digest);
    EXPECT_NE(sha256.find(
                  "response=\"753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1\""),
              std::string::npos)
        << sha256;
    for (const char* part :
         {"Digest username=\"Mufasa\"", "realm=\"http-auth@example.org\"",
          "uri=\"/dir/index.html\"", "algorithm=SHA-256", "nc=00000001", "qop=auth,",
          "opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\""}) {
        EXPECT_NE(sha256.find(part), std::string::npos) << part << " in " << sha256;
    }
    // The MD5 challenge alone, as an older server sends it.
    ReadChallenges(strstr(kRfcChallenges, ", Digest") + 2, &offered);
    ASSERT_TRUE(offered.digest.offered);
    EXPECT_EQ(offered.digest.hash, DigestKind::kMd5);
    EXPECT_NE(Answer(offered.digest).find("response=\"8ca523f5e9506fed4657c9700eebdbec\""),
              std::string::npos);
    // A name beyond ASCII goes as RFC 8187 writes it; a hashed one as the hash of name and realm.
    EXPECT_NE(
        Answer(offered.digest, "J\xC3\xA4s\xC3\xB8n").find("username*=UTF-8''J%C3%A4s%C3%B8n"),
        std::string::npos);
    offered.digest.userhash = true;
    const std::string hashed = Answer(offered.digest);
    EXPECT_EQ(hashed.find("Mufasa"), std::string::npos) << hashed;
    EXPECT_NE(hashed.find("userhash=true"), std::string::npos);
}

TEST(Challenges, AreReadAsServersWriteThem) {
    struct Case {
        const char* fields;
        bool basic;
        bool digest;
        bool qopAuth;
        bool stale;
        const char* realm;
        bool negotiate;
        bool ntlm;
        const char* ntlmToken;
    };
    const Case cases[] = {
        {"Basic realm=\"feeds\"", true, false, false, false, "", false, false, ""},
        // RFC 7235's example: a scheme of parameters, one of them quoted with escapes, then Basic.
        {"Newauth realm=\"apps\", type=1, title=\"Login to \\\"apps\\\"\", Basic realm=\"simple\"",
         true, false, false, false, "", false, false, ""},
        {"Digest realm=\"a \\\"b\\\"\", nonce=\"n\"", false, true, false, false, "a \"b\"", false,
         false, ""},
        {"Digest realm=\"r\", nonce=\"n\", qop=\"auth,auth-int\", stale=TRUE", false, true, true,
         true, "r", false, false, ""},
        // What this side cannot answer is no challenge of its: qop auth-int only, an unknown
        // algorithm, no nonce.
        {"Digest realm=\"r\", nonce=\"n\", qop=\"auth-int\"", false, false, false, false, "", false,
         false, ""},
        {"Digest realm=\"r\", nonce=\"n\", algorithm=SHA-512-256", false, false, false, false, "",
         false, false, ""},
        {"Digest realm=\"r\"", false, false, false, false, "", false, false, ""},
        {"Negotiate, NTLM", false, false, false, false, "", true, true, ""},
        {"NTLM TlRMTVNTUAACAAAA==, Basic realm=\"x\"", true, false, false, false, "", false, true,
         "TlRMTVNTUAACAAAA=="},
        // Broken text ends the reading where it breaks; what came before stands.
        {"Basic realm=\"x\", Digest realm=\"open", true, false, false, false, "", false, false, ""},
        {"", false, false, false, false, "", false, false, ""},
        {",,, ,", false, false, false, false, "", false, false, ""},
    };
    for (const Case& c : cases) {
        Challenges offered;
        ReadChallenges(c.fields, &offered);
        EXPECT_EQ(offered.basic, c.basic) << c.fields;
        EXPECT_EQ(offered.digest.offered, c.digest) << c.fields;
        if (c.digest) {
            EXPECT_EQ(offered.digest.qopAuth, c.qopAuth) << c.fields;
            EXPECT_EQ(offered.digest.stale, c.stale) << c.fields;
            EXPECT_STREQ(offered.digest.realm, c.realm) << c.fields;
        }
        EXPECT_EQ(offered.negotiate, c.negotiate) << c.fields;
        EXPECT_EQ(offered.ntlm, c.ntlm) << c.fields;
        EXPECT_STREQ(offered.ntlmToken, c.ntlmToken) << c.fields;
    }
}

TEST(Challenges, BasicAnswersAreRfc7617s) {
    char out[256];
    ASSERT_TRUE(BasicAnswer("Aladdin", "open sesame", out, sizeof out));
    EXPECT_STREQ(out, "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    ASSERT_TRUE(BasicAnswer("test", "123\xC2\xA3", out, sizeof out));
    EXPECT_STREQ(out, "Basic dGVzdDoxMjPCow==");
    EXPECT_FALSE(BasicAnswer("a:b", "c", out, sizeof out)) << "the password would begin early";
    EXPECT_FALSE(BasicAnswer("Aladdin", "open sesame", out, 20));
    EXPECT_STREQ(out, "");
    // And back: padding may be left off, anything but base64 is refused.
    unsigned char bytes[64];
    size_t length = 0;
    ASSERT_TRUE(DecodeBase64("QWxhZGRpbg", 10, bytes, sizeof bytes, &length));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), length), "Aladdin");
    EXPECT_FALSE(DecodeBase64("QW*h", 4, bytes, sizeof bytes, &length));
    EXPECT_FALSE(DecodeBase64("QWxhZ", 5, bytes, sizeof bytes, &length));
    EXPECT_FALSE(DecodeBase64("QWxhZGRpbg==", 12, bytes, 6, &length));
}

// A server that challenges the exchange: once answered, a second challenge is a refusal, but for
// a Digest nonce gone stale; Basic goes without TLS only where allowed; the login goes to its own
// host alone.
TEST(Challenges, AreAnsweredOnceAndOnlyWhereTheLoginMayGo) {
    Login login;
    ASSERT_TRUE(CopyText(login.user, sizeof login.user, "alice"));
    ASSERT_TRUE(CopyText(login.password, sizeof login.password, "s3cret"));
    ASSERT_TRUE(CopyText(login.host, sizeof login.host, "feeds.example"));
    const char basic[] = "Basic realm=\"r\"";
    const char digest[] = "Digest realm=\"r\", nonce=\"n1\", qop=\"auth\"";
    const char stale[] = "Digest realm=\"r\", nonce=\"n2\", qop=\"auth\", stale=true";

    LoginExchange overTls(&login, false, "Authorization");
    EXPECT_EQ(overTls.Answer(basic, "GET", "/", "feeds.example", true, false),
              LoginStep::kNewConnection);
    EXPECT_STREQ(overTls.Field(), "Authorization: Basic YWxpY2U6czNjcmV0\r\n");
    EXPECT_EQ(overTls.Answer(basic, "GET", "/", "feeds.example", true, false), LoginStep::kGiveUp);
    EXPECT_EQ(overTls.Outcome(), LoginOutcome::kRefused);
    EXPECT_STREQ(overTls.Field(), "");

    LoginExchange plain(&login, false, "Authorization");
    EXPECT_EQ(plain.Answer(basic, "GET", "/", "feeds.example", false, false), LoginStep::kGiveUp);
    EXPECT_EQ(plain.Outcome(), LoginOutcome::kPlainRefused);
    LoginExchange allowed(&login, true, "Authorization");
    EXPECT_EQ(allowed.Answer(basic, "GET", "/", "feeds.example", false, false),
              LoginStep::kNewConnection);

    LoginExchange elsewhere(&login, true, "Authorization");
    EXPECT_EQ(elsewhere.Answer(basic, "GET", "/", "other.example", true, false),
              LoginStep::kGiveUp);
    EXPECT_EQ(elsewhere.Outcome(), LoginOutcome::kNoLogin);

    LoginExchange digests(&login, false, "Authorization");
    EXPECT_EQ(digests.Answer(digest, "GET", "/feed", "feeds.example", false, false),
              LoginStep::kNewConnection);
    EXPECT_NE(strstr(digests.Field(), "nonce=\"n1\""), nullptr);
    EXPECT_EQ(digests.Answer(stale, "GET", "/feed", "feeds.example", false, false),
              LoginStep::kNewConnection);
    EXPECT_NE(strstr(digests.Field(), "nonce=\"n2\", nc=00000002"), nullptr) << digests.Field();
    EXPECT_EQ(digests.Answer(stale, "GET", "/feed", "feeds.example", false, false),
              LoginStep::kGiveUp);
    // A redirect's new address is challenged anew.
    digests.Restart();
    EXPECT_EQ(digests.Answer(digest, "GET", "/feed", "feeds.example", false, false),
              LoginStep::kNewConnection);
}

TEST(Challenges, OnlyIntranetHostsGetTheUsersOwnWindowsLogin) {
    const struct {
        const char* host;
        bool intranet;
    } cases[] = {
        {"intranet", true},          {"localhost", true},
        {"10.1.2.3", true},          {"172.16.0.1", true},
        {"172.32.0.1", false},       {"192.168.1.10", true},
        {"127.0.0.1", true},         {"::1", true},
        {"fd12:3456::1", true},      {"fe80::1", true},
        {"fe80:0:0:0::1", true},     {"2001:db8::1", false},
        {"feeds.example", false},    {"8.8.8.8", false},
        {"10.1.2.3.example", false}, {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsIntranetHost(c.host), c.intranet) << c.host;
    }
}

TEST(AddressLogins, AreTakenOutOfTheAddress) {
    struct Case {
        const char* typed;
        AddressLogin result;
        const char* address;
        const char* user;
        const char* password;
        const char* host;
    };
    const Case cases[] = {
        {"https://alice:s3cret@feeds.example/feed", AddressLogin::kTaken,
         "https://feeds.example/feed", "alice", "s3cret", "feeds.example"},
        {"alice:p%40ss%3Aw@Feeds.Example:8080/x?y", AddressLogin::kTaken,
         "http://Feeds.Example:8080/x?y", "alice", "p@ss:w", "feeds.example"},
        {"https://alice@feeds.example/", AddressLogin::kTaken, "https://feeds.example/", "alice",
         "", "feeds.example"},
        {"https://:token@feeds.example/", AddressLogin::kTaken, "https://feeds.example/", "",
         "token", "feeds.example"},
        // Typed in the host's code page (1252 here): the name as UTF-8, the host in ASCII.
        {"http://j\xFCrgen:pw@b\xFC"
         "cher.example/f",
         AddressLogin::kTaken,
         "http://b\xFC"
         "cher.example/f",
         "j\xC3\xBCrgen", "pw", "xn--bcher-kva.example"},
        {"https://@feeds.example/", AddressLogin::kBad, "", "", "", ""},
        {"https://al%ZZ:pw@feeds.example/", AddressLogin::kBad, "", "", "", ""},
        {"https://al%00:pw@feeds.example/", AddressLogin::kBad, "", "", "", ""},
        {"https://feeds.example/feed?who=a@b", AddressLogin::kNone, "", "", "", ""},
        {"feeds.example/feed", AddressLogin::kNone, "", "", "", ""},
    };
    for (const Case& c : cases) {
        char address[kUrlCapacity] = "";
        Login login;
        EXPECT_EQ(TakeLoginFromAddress(c.typed, address, sizeof address, &login), c.result)
            << c.typed;
        if (c.result == AddressLogin::kTaken) {
            EXPECT_STREQ(address, c.address) << c.typed;
            EXPECT_STREQ(login.user, c.user) << c.typed;
            EXPECT_STREQ(login.password, c.password) << c.typed;
            EXPECT_STREQ(login.host, c.host) << c.typed;
        } else {
            EXPECT_TRUE(login.empty()) << c.typed;
        }
    }
}

class LoginFile : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CopyText(saved_, sizeof saved_, SettingsFilePath));
        ASSERT_TRUE(CopyText(SettingsFilePath, sizeof SettingsFilePath,
                             scratch_.File("pxQuillfeed.ini").c_str()));
    }
    void TearDown() override {
        EXPECT_TRUE(CopyText(SettingsFilePath, sizeof SettingsFilePath, saved_));
    }
    static Login Make(const char* user, const char* password, const char* host) {
        Login login;
        EXPECT_TRUE(CopyText(login.user, sizeof login.user, user));
        EXPECT_TRUE(CopyText(login.password, sizeof login.password, password));
        EXPECT_TRUE(CopyText(login.host, sizeof login.host, host));
        return login;
    }

    ScratchDir scratch_;
    char saved_[kSettingsPathCapacity];
};

TEST_F(LoginFile, KeepsEachLoginProtectedBesideTheSettings) {
    Login read;
    EXPECT_EQ(ReadLogin("Feeds", &read), LoginFound::kNone) << "no file yet";
    ASSERT_TRUE(WriteLogin("Feeds", Make("alice", "s3cret", "feeds.example")));
    ASSERT_TRUE(WriteLogin("Other folder", Make("bob", "hunter2 with = and ;", "other.example")));
    ASSERT_TRUE(WriteLogin(kProxyLoginKey, Make("office", "proxypass", "10.0.0.1")));
    ASSERT_TRUE(WriteLogin("Feeds", Make("alice", "n3w", "feeds.example")));
    ASSERT_EQ(ReadLogin("Feeds", &read), LoginFound::kFound);
    EXPECT_STREQ(read.user, "alice");
    EXPECT_STREQ(read.password, "n3w");
    EXPECT_STREQ(read.host, "feeds.example");
    ASSERT_EQ(ReadLogin("Other folder", &read), LoginFound::kFound);
    EXPECT_STREQ(read.password, "hunter2 with = and ;");
    ASSERT_EQ(ReadLogin(kProxyLoginKey, &read), LoginFound::kFound);
    EXPECT_STREQ(read.user, "office");
    EXPECT_EQ(ReadLogin("feeds", &read), LoginFound::kNone) << "folder ids are told exactly";

    const std::string file = scratch_.File("pxQuillfeed.logins");
    const std::string text = ReadFile(file);
    EXPECT_EQ(text.find("n3w"), std::string::npos);
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    EXPECT_EQ(text.find("alice"), std::string::npos);
#if defined(_WIN32)
    // Protected for the signed-in user: not even the password's bytes are in the file.
    char hex[64];
    ASSERT_TRUE(EncodeHex("proxypass", 9, hex, sizeof hex));
    EXPECT_EQ(text.find(hex), std::string::npos);
#else
    // The file is its owner's alone.
    struct stat facts;
    ASSERT_EQ(stat(file.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
#endif

    ASSERT_TRUE(DeleteLogin("Feeds"));
    EXPECT_EQ(ReadLogin("Feeds", &read), LoginFound::kNone);
    EXPECT_EQ(ReadLogin("Other folder", &read), LoginFound::kFound);
    EXPECT_TRUE(DeleteLogin("Never kept"));
}

TEST_F(LoginFile, ThatCannotBeReadIsSaidAndNotWrittenOver) {
    const std::string file = scratch_.File("pxQuillfeed.logins");
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"not a login file", "[Feeds]\nFeeds=https://alice:s3cret@x/\n"},
        {"a line that is no protected login", "Quillfeed logins 1\n4665656473 feeds.example zz\n"},
        {"a line without its secret", "Quillfeed logins 1\n4665656473 feeds.example\n"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteFile(file, c.text));
        Login read;
        EXPECT_EQ(ReadLogin("Feeds", &read), LoginFound::kUnreadable) << c.name;
        EXPECT_TRUE(read.empty()) << c.name;
    }
    ASSERT_TRUE(WriteFile(file, cases[0].text));
    EXPECT_FALSE(WriteLogin("Feeds", Make("alice", "s3cret", "feeds.example")));
    EXPECT_FALSE(DeleteLogin("Feeds"));
    EXPECT_EQ(ReadFile(file), cases[0].text) << "what cannot be read is left as it is";
}

TEST(Proxies, TheSystemsListNamesOneForEachScheme) {
    struct Case {
        const char* list;
        ProxyListForm form;
        bool https;
        const char* address;
    };
    const Case cases[] = {
        {"10.0.0.1:3128", ProxyListForm::kWindows, false, "10.0.0.1:3128"},
        {"10.0.0.1:3128", ProxyListForm::kWindows, true, "10.0.0.1:3128"},
        {"http=web:80;https=secure:8443;ftp=f:21", ProxyListForm::kWindows, true, "secure:8443"},
        {"http=web:80;https=secure:8443", ProxyListForm::kWindows, false, "web:80"},
        {"ftp=f:21 http=http://web:80", ProxyListForm::kWindows, false, "http://web:80"},
        {"http=web:80", ProxyListForm::kWindows, true, ""},
        {"socks=s:1080", ProxyListForm::kWindows, false, ""},
        // What a script of automatic configuration gives: the first of its list.
        {"a.example:8080;b.example:8080", ProxyListForm::kWindows, false, "a.example:8080"},
        {"", ProxyListForm::kWindows, false, ""},
        {"http://u:p@proxy:3128/", ProxyListForm::kVariables, true, "http://u:p@proxy:3128/"},
        {"  proxy:3128 ", ProxyListForm::kVariables, false, "proxy:3128"},
    };
    for (const Case& c : cases) {
        char address[kProxyListCapacity];
        PickProxy(c.list, c.form, c.https, address, sizeof address);
        EXPECT_STREQ(address, c.address) << c.list << (c.https ? " https" : " http");
    }
}

TEST(Proxies, TheBypassListSendsItsHostsDirect) {
    struct Case {
        const char* host;
        int port;
        const char* bypass;
        ProxyListForm form;
        bool direct;
    };
    const Case cases[] = {
        {"intranet", 80, "<local>", ProxyListForm::kWindows, true},
        {"feeds.example", 80, "<local>", ProxyListForm::kWindows, false},
        {"wiki.corp.example", 80, "*.corp.example;<local>", ProxyListForm::kWindows, true},
        {"corp.example", 80, "*.corp.example", ProxyListForm::kWindows, false},
        {"10.1.2.3", 80, "10.*", ProxyListForm::kWindows, true},
        {"WIKI.Corp.Example", 80, "*.corp.example", ProxyListForm::kWindows, true},
        {"wiki", 8080, "http://wiki:8080", ProxyListForm::kWindows, true},
        {"wiki", 80, "wiki:8080", ProxyListForm::kWindows, false},
        {"feeds.example", 80, "*", ProxyListForm::kVariables, true},
        {"feeds.example", 80, "localhost,.example", ProxyListForm::kVariables, true},
        {"feeds.example", 80, "example", ProxyListForm::kVariables, true},
        {"example", 80, ".example", ProxyListForm::kVariables, true},
        {"badexample", 80, "example", ProxyListForm::kVariables, false},
        {"feeds.example", 80, "*.example", ProxyListForm::kVariables, true},
        {"feeds.example", 8080, "feeds.example:8080", ProxyListForm::kVariables, true},
        {"feeds.example", 80, "feeds.example:8080", ProxyListForm::kVariables, false},
        {"127.0.0.1", 80, "localhost, 127.0.0.1", ProxyListForm::kVariables, true},
        {"::1", 80, "[::1]", ProxyListForm::kVariables, true},
        {"::1", 80, "::1", ProxyListForm::kVariables, true},
        {"feeds.example", 80, "", ProxyListForm::kVariables, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BypassesProxy(c.host, c.port, c.bypass, c.form), c.direct)
            << c.host << ":" << c.port << " against " << c.bypass;
    }
}

TEST(Proxies, AddressesAreReadWithTheirLogins) {
    struct Case {
        const char* address;
        bool usable;
        const char* shown;
        const char* user;
        const char* password;
    };
    const Case cases[] = {
        {"10.0.0.1:3128", true, "10.0.0.1:3128", "", ""},
        {"http://proxy.example", true, "proxy.example:80", "", ""},
        {"http://office:pa%20ss@proxy.example:8080/", true, "proxy.example:8080", "office",
         "pa ss"},
        {"[::1]:3128", true, "[::1]:3128", "", ""},
        {"https://proxy.example:443", false, "", "", ""},
        {"socks5://proxy.example:1080", false, "", "", ""},
        {"proxy.example:99999", false, "", "", ""},
        {"", false, "", "", ""},
    };
    for (const Case& c : cases) {
        ProxyRoute route;
        EXPECT_EQ(ReadProxyAddress(c.address, &route), c.usable) << c.address;
        EXPECT_EQ(route.unusable, !c.usable) << c.address;
        if (c.usable) {
            EXPECT_STREQ(route.shown, c.shown) << c.address;
            EXPECT_STREQ(route.login.user, c.user) << c.address;
            EXPECT_STREQ(route.login.password, c.password) << c.address;
        }
    }
    // The settings file's choice stands over the system's.
    ProxyRoute route;
    ChooseProxyRoute("http://feeds.example/", "none", &route);
    EXPECT_TRUE(route.direct);
    ChooseProxyRoute("http://feeds.example/", "NONE", &route);
    EXPECT_TRUE(route.direct);
    ChooseProxyRoute("https://feeds.example/", "10.0.0.1:3128", &route);
    EXPECT_FALSE(route.direct);
    EXPECT_STREQ(route.shown, "10.0.0.1:3128");
}

}  // namespace
