#include "cases_ui/CaseExportPage.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include "cases/BijiController.h"
#include "client/ApiEndpoints.h"
#include "client/ClientModule.h"
#include "shell/AppContext.h"
#include "shell/Log.h"
#include "shell/Theme.h"
#include "shell/ui/FormHelpers.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"

namespace norvak::cases {

namespace {
constexpr int kMaxNameTries = 100;
// Reads from the start again that an export may take when cases keep coming and going beside it.
constexpr int kMaxRestarts = 3;
const QColor kRed = QColor::fromRgba(0xFFF44336);
// Moves `from` to `to` unless something is there already, a link that leads nowhere included: an
// earlier file is never replaced, and nothing is written through a link.
bool renameWithoutReplacing(const QByteArray& from, const QByteArray& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    // A file system without that flag: a hard link never replaces a name either.
    if (::link(from.constData(), to.constData()) != 0) return false;
    ::unlink(from.constData());
    return true;
}

}  // namespace

std::optional<QString> writeTextFileSafely(const QString& folder, const QString& fileName, const QByteArray& text) {
    // Only a plain name: nothing may land outside the folder.
    if (fileName.isEmpty() || fileName == QStringLiteral(".") || fileName == QStringLiteral("..") ||
        fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')) || fileName.contains(QChar(0)) ||
        QDir::isAbsolutePath(fileName))
        return std::nullopt;
    const QDir dir(folder);
    if (!dir.exists() && !QDir().mkpath(folder)) return std::nullopt;
    QTemporaryFile temp(dir.filePath(QStringLiteral(".norvak-export-XXXXXX")));
    if (!temp.open() || temp.write(text) != text.size() || !temp.flush()) return std::nullopt;
    temp.close();
    const QByteArray from = QFile::encodeName(temp.fileName());
    const QFileInfo info(fileName);
    for (int n = 1; n <= kMaxNameTries; ++n) {
        const QString name = n == 1 ? fileName
                                    : QStringLiteral("%1 (%2).%3").arg(info.completeBaseName()).arg(n).arg(info.suffix());
        const QString path = dir.filePath(name);
        const QFileInfo at(path);
        if (at.exists() || at.isSymLink()) continue;
        // Taken in the meantime, or refused: the next name is tried.
        if (renameWithoutReplacing(from, QFile::encodeName(path))) {
            temp.setAutoRemove(false);
            return path;
        }
    }
    return std::nullopt;
}

SkippedCaseList::SkippedCaseList(AppContext& ctx, QWidget* parent) : QScrollArea(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("skippedCases"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // Framed, so that it reads as a list whose rows go on beyond its edge.
    ui::setScaledStyleSheet(this, ctx, [&ctx] {
        return QStringLiteral("QScrollArea#skippedCases { border: 1px solid %1; border-radius: %2px; }")
            .arg(ui::themeLineColor(ctx.theme()).name())
            .arg(ui::px(ctx, 6));
    });
    // Never taller than its rows; lower, down to a few rows, when the page is short of room.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    inner_ = new QWidget;
    inner_->setAutoFillBackground(false);
    auto* rows = new QVBoxLayout(inner_);
    rows->setContentsMargins(ui::px(ctx, 12), ui::px(ctx, 8), ui::px(ctx, 12), ui::px(ctx, 8));
    rows->setSpacing(ui::px(ctx, 4));
    rows->addStretch(1);
    setWidget(inner_);
}

void SkippedCaseList::setRows(const QStringList& rows) {
    rows_ = rows;
    auto* layout = static_cast<QVBoxLayout*>(inner_->layout());
    for (QLabel* old : inner_->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) delete old;
    const QColor color = ui::themeTextColor(ctx_.theme());
    int at = 0;
    for (const QString& text : rows) {
        auto* row = new QLabel(text, inner_);
        row->setObjectName(QStringLiteral("skippedCase"));
        row->setFont(ui::uiFont(ctx_, 14));
        row->setWordWrap(true);
        row->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->setStyleSheet(QStringLiteral("color:%1;").arg(color.name()));
        layout->insertWidget(at++, row);
    }
    verticalScrollBar()->setValue(0);
    setVisible(!rows.isEmpty());
    updateGeometry();
}

// The height of the first `rows` rows wrapped at the list's width.
int SkippedCaseList::rowsHeight(int rows) const {
    const QMargins m = inner_->layout()->contentsMargins();
    const int width =
        std::max(1, (isVisible() ? viewport()->width() : this->width() - 2 * frameWidth()) - m.left() - m.right());
    const QList<QLabel*> labels = inner_->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    const int spacing = inner_->layout()->spacing();
    int h = m.top() + m.bottom();
    for (int i = 0; i < std::min<int>(rows, int(labels.size())); ++i)
        h += (i > 0 ? spacing : 0) + labels[i]->heightForWidth(width);
    return h + 2 * frameWidth();
}

QSize SkippedCaseList::sizeHint() const { return {QScrollArea::sizeHint().width(), rowsHeight(int(rows_.size()))}; }

QSize SkippedCaseList::minimumSizeHint() const {
    return {QScrollArea::minimumSizeHint().width(), rowsHeight(3)};
}

CaseExportPage::CaseExportPage(AppContext& ctx, BijiController& cases, std::function<cal::DateTime()> now,
                               QWidget* parent)
    : QWidget(parent), ctx_(ctx), cases_(cases), now_(std::move(now)) {
    setObjectName(QStringLiteral("CaseExportPage"));
    const AppTheme& t = ctx.theme();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* bar = new ui::TitleBar(ctx, QStringLiteral("案例导出"), [&ctx] { ui::popCurrentRoute(ctx); }, this);
    col->addWidget(bar);

    auto* body = new QVBoxLayout;
    body->setSpacing(ui::px(ctx, 12));
    body->addStretch(1);
    for (const ExportMethod& m : exportMethods()) {
        const QString text = QString::fromUtf8(m.button.data(), qsizetype(m.button.size()));
        auto* b = ui::AppButton::withText(text, ui::uiFont(ctx, 22), t.scheme.primary, [this, &m] { exportCases(m); }, this);
        b->setObjectName(text);
        b->setMinimumSize(ui::px(ctx, 240), ui::px(ctx, 56));
        body->addWidget(b, 0, Qt::AlignHCenter);
    }
    body->addSpacing(ui::px(ctx, 12));
    auto* note = new QLabel(QStringLiteral("导出的数据文件保存在您的下载目录中"), this);
    note->setFont(ui::uiFont(ctx, 15));
    note->setStyleSheet(QStringLiteral("color:%1;").arg(kRed.name()));
    body->addWidget(note, 0, Qt::AlignHCenter);
    // What the last export ended with: a line, and under it the cases it left out, one row each, in a list
    // that scrolls when they are more than the page has room for. The column has a set width, so that the
    // wrapped line and rows get the height their text needs at that width.
    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("exportResult"));
    column->setFixedWidth(ui::px(ctx, 640));
    auto* result = new QVBoxLayout(column);
    result->setContentsMargins(0, 0, 0, 0);
    result->setSpacing(ui::px(ctx, 6));
    status_ = new QLabel(column);
    status_->setObjectName(QStringLiteral("exportStatus"));
    status_->setFont(ui::uiFont(ctx, 14));
    status_->setWordWrap(true);
    status_->setAlignment(Qt::AlignCenter);
    status_->setStyleSheet(QStringLiteral("color:%1;").arg(ui::themeSubtleTextColor(t).name()));
    result->addWidget(status_);
    skipped_ = new SkippedCaseList(ctx, column);
    skipped_->hide();
    result->addWidget(skipped_);
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(column);
    centred->addStretch(1);
    body->addLayout(centred);
    body->addStretch(2);
    body->setContentsMargins(0, 0, 0, ui::px(ctx, 24));
    col->addLayout(body, 1);
}

QString CaseExportPage::statusText() const { return status_->text() + skipped_->rows().join(QStringLiteral("、")); }

void CaseExportPage::exportCases(const ExportMethod& method) {
    if (inFlight_) return;
    inFlight_ = true;
    showResult(QString());
    gathered_.clear();
    gatheredIds_.clear();
    lastCaseId_ = 0;
    lastTotal_ = 0;
    restarts_ = 0;
    ui::showLoading(this, QStringLiteral("导出中请稍后..."));
    ui::scheduleLoadingDismiss(this, ui::kLoadingSafetyMs);
    fetchPage(method, 1);
}

// One page of the listing; the next follows until the listing's last page, so that no case beyond the
// first page is left out unnoticed. Each later page reads on from the last case read ("lastCaseId"):
// a case deleted elsewhere meanwhile then moves no other case past the export.
void CaseExportPage::fetchPage(const ExportMethod& method, std::int64_t pageNo) {
    records::CaseListQuery query;
    query.isExport = true;
    query.createdTm = 1;
    query.pageNo = static_cast<int>(pageNo);
    query.pageSize = pageSize_;
    query.dataType = method.dataType;
    query.wenShi = "";
    records::Json body = query.toJson();
    if (pageNo > 1) body["lastCaseId"] = lastCaseId_;
    QPointer<CaseExportPage> self(this);
    client::ClientEnvironment* env = client::ensureServerServices(ctx_).environment.get();
    auto failed = [self](const QString& why) {
        self->endFetching();
        self->gathered_.clear();
        self->gatheredIds_.clear();
        self->showResult(why);
    };
    cases_.caseEndpoints().getQeloCaseList(
        body, this,
        [self, env, &method, pageNo, failed](const client::HttpReply& r) {
            if (!self) return;
            // An unreadable page has been reported by the client; nothing is written then, since the
            // file would lack the cases of that page.
            auto e = client::readObjectEnvelope<records::CasePage>(*env, r, client::Loading::None);
            if (!e || e->code != 200 || !e->data) return failed(QStringLiteral("读取案例失败，未写入文件"));
            const records::CasePage& page = *e->data;
            // Cases saved while the export runs shift the pages: one seen twice is written once.
            for (const auto& c : page.list)
                if (self->gatheredIds_.insert(c.caseId).second) self->gathered_.push_back(c);
            // A server that pages by number alone says nothing of the case read on from; there a case
            // deleted meanwhile moves a later one onto a page already read. When the count moved, the
            // export reads from the start again, keeping what it has.
            const records::Json* echoed = page.condition.is_object() && page.condition.contains("lastCaseId")
                                     ? &page.condition["lastCaseId"]
                                     : nullptr;
            const bool readOn = echoed && records::jsonInteger(*echoed) == self->lastCaseId_;
            if (pageNo > 1 && !readOn && page.totalRowCount != self->lastTotal_) {
                if (++self->restarts_ > kMaxRestarts)
                    return failed(QStringLiteral("导出期间案例不断变动，未写入文件，请稍后再试"));
                self->lastTotal_ = page.totalRowCount;
                emit self->exportPageRead(pageNo);
                if (self) self->fetchPage(method, 1);
                return;
            }
            self->lastTotal_ = page.totalRowCount;
            if (!page.list.empty() && pageNo < page.totalPage) {
                self->lastCaseId_ = page.list.back().caseId;
                emit self->exportPageRead(pageNo);
                if (self) self->fetchPage(method, pageNo + 1);
                return;
            }
            self->endFetching();
            const auto& users = *client::ensureServerServices(self->ctx_).users;
            const auto text = buildCaseExportText(users.user().userName, method, self->gathered_,
                                                  self->ctx_.preferences().readZiShiSetting());
            self->gathered_.clear();
            self->gatheredIds_.clear();
            self->writeExport(method, text);
        },
        [self](const QString&) {
            // The client has shown why; nothing is written.
            if (!self) return;
            self->endFetching();
            self->showResult(QStringLiteral("读取案例失败，未写入文件"));
        });
}

void CaseExportPage::endFetching() {
    inFlight_ = false;
    ui::dismissLoading(this);
}

void CaseExportPage::writeExport(const ExportMethod& method, const CaseExportText& text) {
    StandardDirsService* dirs = ctx_.services().standardDirs;
    const std::optional<QString> folder = dirs ? dirs->downloadsDirectory() : std::nullopt;
    if (!folder) {
        logValue("无法获取 Downloads 目录");
        ui::showToast(this, QStringLiteral("无法获取下载目录，文件未保存"));
        return;
    }
    const QString name = QString::fromStdString(exportFileName(method.word, now_()));
    const auto path = writeTextFileSafely(*folder, name, QByteArray::fromStdString(text.text));
    if (!path) {
        ui::showToast(this, QStringLiteral("文件保存失败"));
        return;
    }
    lastPath_ = *path;
    ui::showToast(this, QStringLiteral("文件已保存到电脑的下载目录中"), 3000);
    logValue("文件已保存: " + path->toStdString());
    if (text.skipped.empty()) {
        showResult(QStringLiteral("已导出 %1 个案例").arg(text.exported));
        return;
    }
    // Name the cases left out, so that none goes missing unnoticed.
    // Each with the reason its page gives for not recasting it.
    QStringList names;
    for (const auto& s : text.skipped) {
        QString row = QStringLiteral("第%1个（%2）").arg(s.position).arg(
            s.wenShi.empty() ? QStringLiteral("无占问") : QStringLiteral("占问：") + QString::fromStdString(s.wenShi));
        if (!s.reason.empty()) row += QStringLiteral("：") + QString::fromStdString(s.reason);
        names << row;
    }
    showResult(QStringLiteral("已导出 %1 个案例。以下 %2 个案例无法重新排盘，未导出：")
                   .arg(text.exported)
                   .arg(text.skipped.size()),
               names);
}

void CaseExportPage::showResult(const QString& line, const QStringList& skipped) {
    status_->setText(line);
    skipped_->setRows(skipped);
}

}  // namespace norvak::cases
