#pragma once
// The export page ("/export/export"): three buttons that write every saved case of 六爻, 六壬 or 奇门 of
// the signed-in user into a text file in the Downloads folder. A case whose stored inputs cannot be read
// is left out, and the page names it.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "calendar/calendar.h"
#include "cases_text/case_export.h"

class QLabel;

namespace norvak {
class AppContext;
}

namespace norvak::cases {

class BijiController;

// The cases an export left out, one row each, every row as tall as its wrapped text; it asks for the room
// of all its rows and scrolls when the page gives it less.
class SkippedCaseList : public QScrollArea {
    Q_OBJECT
public:
    SkippedCaseList(AppContext& ctx, QWidget* parent = nullptr);
    // Shown with rows, hidden without.
    void setRows(const QStringList& rows);
    QStringList rows() const { return rows_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int rowsHeight(int rows) const;
    AppContext& ctx_;
    QWidget* inner_;
    QStringList rows_;
};

// Writes `text` as UTF-8 into `folder` under `fileName`, through a temporary file renamed into place, so
// that a reader never sees half a file. An existing file is never replaced: the name takes " (2)", " (3)"
// … before its extension instead. A missing folder is created. The path written, or nothing when the
// folder can't be written, or `fileName` is not a plain name inside it (a path, "..", absolute).
std::optional<QString> writeTextFileSafely(const QString& folder, const QString& fileName, const QByteArray& text);

class CaseExportPage : public QWidget {
    Q_OBJECT
public:
    // `now` gives the moment the file is named after.
    CaseExportPage(AppContext& ctx, BijiController& cases, std::function<cal::DateTime()> now,
                   QWidget* parent = nullptr);

    // The three buttons' operation: fetch the method's cases, page after page until the listing's
    // total, build the text, write the file, and say how many cases it holds.
    void exportCases(const ExportMethod& method);
    // Cases asked for per page (tests use a small one to cross page bounds).
    void setExportPageSize(int cases) { pageSize_ = cases > 0 ? cases : pageSize_; }

signals:
    // A page of the export was read and the next is about to be asked for (`pageNo` from 1).
    void exportPageRead(qint64 pageNo);

public:

    // What the last export ended with: the file written ("" before, or when none was written), and the line
    // under the buttons that names the cases left out.
    QString lastWrittenPath() const { return lastPath_; }
    QString statusText() const;
    bool exportInFlight() const { return inFlight_; }

private:
    void fetchPage(const ExportMethod& method, std::int64_t pageNo);
    void endFetching();
    void writeExport(const ExportMethod& method, const CaseExportText& text);
    void showResult(const QString& line, const QStringList& skipped = {});

    AppContext& ctx_;
    BijiController& cases_;
    std::function<cal::DateTime()> now_;
    QLabel* status_ = nullptr;
    SkippedCaseList* skipped_ = nullptr;
    QString lastPath_;
    bool inFlight_ = false;
    // Pages that fit the app's reply cap even when every case is as large as the server keeps them
    // (some 75 KB); a server may serve fewer per page, which its page says.
    int pageSize_ = 200;
    // The last case read and the listing's count on the page before, to read on from that case and
    // to notice, with a server that pages by number alone, that cases came or went meanwhile.
    std::int64_t lastCaseId_ = 0;
    std::int64_t lastTotal_ = 0;
    int restarts_ = 0;
    // The cases read so far by the export in flight, each once.
    std::vector<records::CaseRecord> gathered_;
    std::set<std::int64_t> gatheredIds_;
};

}  // namespace norvak::cases
