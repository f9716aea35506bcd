#pragma once
// The preferences service on disk: one JSON object in a file of the XDG config folder, each entry a
// JSON bool, integer, string or array of strings. Writes are gathered and written on the next turn of
// the event loop, to a temporary file that then replaces the old one, so a crash or a full disk never
// leaves half a file. The file and its folder are the owner's only. A file that exists but can't be
// read is never written over; a damaged one is moved aside to "<file>.corrupt".
#include <QObject>
#include <QString>
#include <deque>

#include "platform/PlatformServices.h"

namespace norvak {

class JsonFilePreferences : public QObject, public PreferencesService {
    Q_OBJECT
public:
    explicit JsonFilePreferences(QString path, QObject* parent = nullptr);
    ~JsonFilePreferences() override;  // writes what is still pending

    // $XDG_CONFIG_HOME/norvak/preferences.json (~/.config when unset).
    static QString defaultPath();
    const QString& path() const { return path_; }

    void load(std::function<void(std::optional<PrefEntries>)> done) override;
    void write(const std::string& key, const PrefValue& value, std::function<void(bool)> done) override;
    void remove(const std::string& key, std::function<void(bool)> done) override;

    // Writes the pending entries now; true when the file was replaced (or nothing was pending).
    bool flush() override;

    // The entries of a file's bytes; entries of any other kind are left out. nullopt when the bytes are
    // not a JSON object.
    static std::optional<PrefEntries> parse(const QByteArray& bytes);
    static QByteArray serialize(const PrefEntries& entries);

private:
    void schedule(std::function<void(bool)> done);
    bool writeFile(const QByteArray& bytes) const;

    QString path_;
    PrefEntries entries_;
    bool flushScheduled_ = false;
    bool dirty_ = false;
    bool readFailed_ = false;
    std::deque<std::function<void(bool)>> waiting_;
};

}  // namespace norvak
