#include "client/SecretStore.h"

#include <QPointer>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include "shell/AppPreferences.h"

namespace norvak::client {

std::string PreferencesSecretStore::read(const std::string& key) {
    auto text = prefs_.prefString(key);
    if (!text || text->empty()) return "";
    return records::decryptStoredValue(*text, key_).value_or("");
}

void PreferencesSecretStore::write(const std::string& key, const std::string& value) {
    prefs_.prefsSetString(key, value.empty() ? std::string() : records::encryptStoredValue(value, key_));
}

void PreferencesSecretStore::remove(const std::string& key) { prefs_.prefsRemove(key); }

namespace {

KeyringReader qtKeychainReader(const std::string& service) {
    return [service](const std::string& key, std::function<void(KeyringAnswer)> answer) {
        auto* job = new QKeychain::ReadPasswordJob(QString::fromStdString(service));  // deletes itself when done
        job->setKey(QString::fromStdString(key));
        QObject::connect(job, &QKeychain::Job::finished, [job, answer = std::move(answer)] {
            KeyringAnswer a;
            if (job->error() == QKeychain::NoError)
                a = {KeyringAnswer::Kind::Value, job->textData().toStdString()};
            else if (job->error() == QKeychain::EntryNotFound)
                a.kind = KeyringAnswer::Kind::Missing;
            answer(std::move(a));
        });
        job->start();
    };
}

// The probe's state between the keyring's answers; deletes itself once it has reported.
class KeyringProbe : public QObject {
public:
    KeyringProbe(std::unique_ptr<KeychainSecretStore> store, KeyringReader reader,
                 std::function<void(std::unique_ptr<KeychainSecretStore>)> done,
                 std::function<void(KeychainSecretStore&, const std::string&, std::string)> keep, int timeoutMs)
        : store_(std::move(store)), reader_(std::move(reader)), done_(std::move(done)), keep_(std::move(keep)) {
        // A keyring that never answers costs at most the time-out, never a blocked window.
        QTimer::singleShot(timeoutMs, this, [this] { finish(false); });
        // Read from the event loop, so that `done` never runs inside the call that started the probe.
        QTimer::singleShot(0, this, [this] { readNext(); });
    }

private:
    void readNext() {
        const auto& keys = KeychainSecretStore::secretKeys();
        if (next_ == keys.size()) return finish(true);
        const std::string key = keys[next_++];
        QPointer<KeyringProbe> self(this);
        reader_(key, [self, key](KeyringAnswer a) {
            if (!self || self->finished_) return;  // answered after the time-out
            if (a.kind == KeyringAnswer::Kind::Failed) return self->finish(false);
            if (a.kind == KeyringAnswer::Kind::Value) self->keep_(*self->store_, key, std::move(a.value));
            self->readNext();
        });
    }
    void finish(bool answered) {
        if (finished_) return;
        finished_ = true;
        auto done = std::move(done_);
        done(answered ? std::move(store_) : nullptr);
        deleteLater();
    }

    std::unique_ptr<KeychainSecretStore> store_;
    KeyringReader reader_;
    std::function<void(std::unique_ptr<KeychainSecretStore>)> done_;
    std::function<void(KeychainSecretStore&, const std::string&, std::string)> keep_;
    std::size_t next_ = 0;
    bool finished_ = false;
};

}  // namespace

const std::vector<std::string>& KeychainSecretStore::secretKeys() {
    static const std::vector<std::string> keys{"token", "pwdMailPassword"};
    return keys;
}

void KeychainSecretStore::probe(const std::string& service,
                                std::function<void(std::unique_ptr<KeychainSecretStore>)> done, int timeoutMs,
                                KeyringReader reader) {
    std::unique_ptr<KeychainSecretStore> store(new KeychainSecretStore(service));
    new KeyringProbe(std::move(store), reader ? std::move(reader) : qtKeychainReader(service), std::move(done),
                     [](KeychainSecretStore& s, const std::string& key, std::string value) {
                         s.cache_[key] = std::move(value);
                     },
                     timeoutMs);
}

std::string KeychainSecretStore::read(const std::string& key) {
    auto it = cache_.find(key);
    return it == cache_.end() ? std::string() : it->second;
}

void KeychainSecretStore::write(const std::string& key, const std::string& value) {
    if (value.empty()) return remove(key);
    cache_[key] = value;
    auto* job = new QKeychain::WritePasswordJob(QString::fromStdString(service_));
    job->setKey(QString::fromStdString(key));
    job->setTextData(QString::fromStdString(value));
    job->start();
}

void KeychainSecretStore::remove(const std::string& key) {
    cache_.erase(key);
    auto* job = new QKeychain::DeletePasswordJob(QString::fromStdString(service_));
    job->setKey(QString::fromStdString(key));
    job->start();
}

}  // namespace norvak::client
