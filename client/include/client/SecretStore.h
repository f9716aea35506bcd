#pragma once
// Where the sign-in token and the remembered password live: the system keyring when one answers,
// otherwise the preferences, encrypted with the stored-value cipher under the same keys.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/stored_cipher.h"

namespace norvak {
class AppPreferences;
}

namespace norvak::client {

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The plain value, "" when nothing is stored or it can't be read back.
    virtual std::string read(const std::string& key) = 0;
    // An empty value is stored as the empty text, never as the encryption of "".
    virtual void write(const std::string& key, const std::string& value) = 0;
    virtual void remove(const std::string& key) = 0;
    virtual bool isKeyring() const = 0;
};

class PreferencesSecretStore final : public SecretStore {
public:
    PreferencesSecretStore(AppPreferences& prefs, records::CipherKey key) : prefs_(prefs), key_(key) {}
    std::string read(const std::string& key) override;
    void write(const std::string& key, const std::string& value) override;
    void remove(const std::string& key) override;
    bool isKeyring() const override { return false; }

private:
    AppPreferences& prefs_;
    records::CipherKey key_;
};

// One answer of the keyring to a read: the value, no such entry, or a service that failed.
struct KeyringAnswer {
    enum class Kind { Value, Missing, Failed } kind = Kind::Failed;
    std::string value;
};
// Reads one key of the keyring and answers once, later, from the event loop.
using KeyringReader = std::function<void(const std::string& key, std::function<void(KeyringAnswer)> answer)>;

// QtKeychain under one service name. The secrets are read once at start, without waiting (`probe`), and
// cached; writes go out without waiting.
class KeychainSecretStore final : public SecretStore {
public:
    // The keys read at start.
    static const std::vector<std::string>& secretKeys();

    // Asks the keyring for every secret key and returns at once. `done` runs once, from the event loop:
    // with a store holding what the keyring answered, or nullptr when the keyring failed or did not
    // answer within `timeoutMs` (answers after that are dropped). `reader` empty: QtKeychain's.
    static void probe(const std::string& service, std::function<void(std::unique_ptr<KeychainSecretStore>)> done,
                      int timeoutMs = 2000, KeyringReader reader = {});

    std::string read(const std::string& key) override;
    void write(const std::string& key, const std::string& value) override;
    void remove(const std::string& key) override;
    bool isKeyring() const override { return true; }

private:
    explicit KeychainSecretStore(std::string service) : service_(std::move(service)) {}
    std::string service_;
    std::map<std::string, std::string> cache_;
};

}  // namespace norvak::client
