#include <gtest/gtest.h>

#include "TestSupport.h"
#include "records/stored_value_key.h"
#include "client/ApiEndpoints.h"

#include <QTimer>

using namespace norvak;
using namespace norvak::client;
using norvak::testing::ClientHarness;

namespace {

// Stands in for a keyring: values kept in memory, nothing in the preferences.
class FakeKeyring : public SecretStore {
public:
    std::map<std::string, std::string> values;
    std::string read(const std::string& k) override { return values.count(k) ? values[k] : ""; }
    void write(const std::string& k, const std::string& v) override {
        if (v.empty()) values.erase(k);
        else values[k] = v;
    }
    void remove(const std::string& k) override { values.erase(k); }
    bool isKeyring() const override { return true; }
};

std::string stored(ClientHarness& h, const char* key) { return h.prefs.prefString(key).value_or("<absent>"); }

const records::CipherKey kKey = *records::cipherKeyFromText(records::kStoredValueKeyText);

}  // namespace

TEST(UserStore, PreferencesFormatWithoutKeyring) {
    ClientHarness h{QUrl()};
    int notifications = 0;
    QObject::connect(h.users.get(), &UserStore::changed, [&] { ++notifications; });
    h.users->saveToken("tok-1");
    EXPECT_EQ(stored(h, "token"), records::encryptStoredValue("tok-1", kKey));
    records::UserInfo u;
    u.userId = 9;
    u.userName = "abc***@x.com";
    h.users->saveUser(u);
    EXPECT_EQ(stored(h, "userData"),
              R"({"userId":9,"userName":"abc***@x.com","deptId":0,"deptName":"","nickName":"","roles":[],"avatar":"","token":""})");
    EXPECT_EQ(notifications, 2);

    // A fresh store over the same preferences reads both back.
    UserStore again(h.prefs, *h.secrets, kKey);
    again.load();
    EXPECT_EQ(again.token(), "tok-1");
    EXPECT_EQ(again.user().userId, 9);

    h.users->clearToken();
    h.users->clearUser();
    EXPECT_EQ(stored(h, "token"), "<absent>");
    EXPECT_EQ(stored(h, "userData"), "<absent>");
    EXPECT_FALSE(h.users->isSignedIn());
    EXPECT_EQ(notifications, 4);
}

TEST(UserStore, UnreadableStoredValuesReadAsSignedOut) {
    struct Row {
        const char* userData;  // nullptr: absent
        std::string token;
        bool signedIn;
    };
    // A bad token alone keeps the (readable) user record; a bad record signs out altogether.
    const Row rows[] = {
        {nullptr, records::encryptStoredValue("t", kKey), true},
        {R"({"userId":3})", records::encryptStoredValue("t", kKey), true},
        {R"({"userId":3})", "not base64!", false},
        {R"({"userId":3})", "iD//8fdj3rLy68pO", false},
        {R"({"userId":"3"})", records::encryptStoredValue("t", kKey), false},  // a record of the wrong shape
        {"{broken", records::encryptStoredValue("t", kKey), false},
        {"[1]", records::encryptStoredValue("t", kKey), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.userData ? row.userData : "<absent>");
        ClientHarness h{QUrl()};
        if (row.userData) h.prefs.prefsSetString("userData", row.userData);
        h.prefs.prefsSetString("token", row.token);
        h.users->load();
        EXPECT_EQ(h.users->isSignedIn(), row.signedIn);
        if (!row.signedIn && row.token.size() > 20) {
            EXPECT_EQ(h.users->user(), records::UserInfo{});
        }
    }
}

TEST(UserStore, RememberedValues) {
    ClientHarness h{QUrl()};
    LoginController fresh(*h.env);
    EXPECT_EQ(fresh.pwdMailAccount(), "");
    EXPECT_EQ(fresh.pwdMailPassword(), "");

    fresh.saveMailAccount("");
    EXPECT_EQ(stored(h, "pwdMailAccount"), "");  // not the 24-character encryption of ""
    fresh.saveMailAccount("me@example.com");
    fresh.saveMailPassword("abc123");
    EXPECT_EQ(stored(h, "pwdMailAccount"), records::encryptStoredValue("me@example.com", kKey));
    EXPECT_EQ(stored(h, "pwdMailPassword"), records::encryptStoredValue("abc123", kKey));
    LoginController later(*h.env);
    EXPECT_EQ(later.pwdMailAccount(), "me@example.com");
    EXPECT_EQ(later.pwdMailPassword(), "abc123");

    h.prefs.prefsSetString("pwdMailAccount", "plain@example.com");  // stored in the clear by an older run
    h.prefs.prefsSetString("pwdMailPassword", "garbage");
    LoginController third(*h.env);
    EXPECT_EQ(third.pwdMailAccount(), "plain@example.com");
    EXPECT_EQ(third.pwdMailPassword(), "");
    EXPECT_EQ(h.users->readRememberedValue("neverWritten"), "");
}

TEST(UserStore, KeyringKeepsSecretsOutOfThePreferences) {
    ClientHarness h{QUrl()};
    // A token left in the preferences by a run without keyring.
    h.prefs.prefsSetString("token", records::encryptStoredValue("old-token", kKey));
    FakeKeyring keyring;
    UserStore users(h.prefs, keyring, kKey);
    users.load();
    EXPECT_EQ(users.token(), "old-token");
    EXPECT_EQ(keyring.values["token"], "old-token");
    EXPECT_EQ(stored(h, "token"), "<absent>");

    users.saveToken("new-token");
    users.saveRememberedMailPassword("pw1234");
    EXPECT_EQ(keyring.values["token"], "new-token");
    EXPECT_EQ(keyring.values["pwdMailPassword"], "pw1234");
    EXPECT_EQ(stored(h, "token"), "<absent>");
    EXPECT_EQ(stored(h, "pwdMailPassword"), "");
    EXPECT_EQ(users.rememberedMailPassword(), "pw1234");
    users.clearToken();
    EXPECT_FALSE(keyring.values.count("token"));
}

// The keyring is asked without waiting: the probe returns at once and reports once, from the event loop.
TEST(KeyringProbe, ReportsOnceLaterWithWhatTheKeyringAnswered) {
    using Kind = KeyringAnswer::Kind;
    struct Row {
        const char* what;
        std::map<std::string, KeyringAnswer> answers;  // a key that is absent is never answered
        bool store;
        std::string token, password;
    };
    const Row rows[] = {
        {"both stored", {{"token", {Kind::Value, "tok"}}, {"pwdMailPassword", {Kind::Value, "pw"}}}, true, "tok", "pw"},
        {"nothing stored", {{"token", {Kind::Missing, ""}}, {"pwdMailPassword", {Kind::Missing, ""}}}, true, "", ""},
        {"the service fails", {{"token", {Kind::Failed, ""}}}, false, "", ""},
        {"the service fails on the second key", {{"token", {Kind::Value, "tok"}}, {"pwdMailPassword", {Kind::Failed, ""}}},
         false, "", ""},
        {"no answer at all", {}, false, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::function<void()>> late;  // answers held back until after the time-out
        KeyringReader reader = [&](const std::string& key, std::function<void(KeyringAnswer)> answer) {
            auto it = row.answers.find(key);
            if (it == row.answers.end()) {
                late.push_back([answer] { answer({Kind::Value, "too late"}); });
                return;
            }
            QTimer::singleShot(1, [answer, a = it->second] { answer(a); });
        };
        int reports = 0;
        std::unique_ptr<KeychainSecretStore> got;
        KeychainSecretStore::probe("norvak-test", [&](std::unique_ptr<KeychainSecretStore> s) {
            ++reports;
            got = std::move(s);
        }, row.answers.empty() ? 100 : norvak::testing::kAnsweredTimeoutMs, reader);
        EXPECT_EQ(reports, 0) << "the caller never waits for the keyring";
        ASSERT_TRUE(norvak::testing::waitFor([&] { return reports > 0; }));
        for (auto& answer : late) answer();
        norvak::testing::waitFor([] { return false; }, 150);
        EXPECT_EQ(reports, 1);
        ASSERT_EQ(got != nullptr, row.store);
        if (got) {
            EXPECT_EQ(got->read("token"), row.token);
            EXPECT_EQ(got->read("pwdMailPassword"), row.password);
        }
    }
}

TEST(KeyringProbe, TheSystemKeyringIsAskedWithoutWaitingWhetherOrNotOneAnswers) {
    int reports = 0;
    KeychainSecretStore::probe("norvak-test", [&](std::unique_ptr<KeychainSecretStore>) { ++reports; });
    EXPECT_EQ(reports, 0);
    ASSERT_TRUE(norvak::testing::waitFor([&] { return reports > 0; }));
    norvak::testing::waitFor([] { return false; }, 50);
    EXPECT_EQ(reports, 1);
}
