// The export page inside the running application: the cases of the fixtures saved on the local case
// server, exported into the Downloads folder that the test's XDG user directories name, and compared with
// the golden files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "QtPlatform.h"
#include "RunningApp.h"
#include "TextFit.h"
#include "cases/BijiController.h"
#include "cases_ui/CaseExportPage.h"
#include "records/case_list.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"

using namespace norvak;
namespace nt = norvak::testing;
using norvak::cases::CaseExportPage;
using norvak::records::Json;
using norvak::testing::RunningApp;
using norvak::testing::waitFor;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The Downloads folder of a fresh XDG configuration: "user-dirs.dirs" names XDG_DOWNLOAD_DIR.
struct XdgDownloads {
    QTemporaryDir home;
    QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    QString downloads = home.filePath(QStringLiteral("下载"));
    XdgDownloads() {
        QDir().mkpath(home.filePath(QStringLiteral("config")));
        QFile dirs(home.filePath(QStringLiteral("config/user-dirs.dirs")));
        dirs.open(QIODevice::WriteOnly);
        dirs.write("XDG_DOWNLOAD_DIR=\"" + downloads.toUtf8() + "\"\n");
        dirs.close();
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    }
    ~XdgDownloads() {
        if (oldConfig.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
        else qputenv("XDG_CONFIG_HOME", oldConfig);
    }
};

Json exportFixtures() {
    QFile file(QStringLiteral(CASES_UI_GOLDEN_DIR "/export_fixtures.json"));
    return file.open(QIODevice::ReadOnly) ? Json::parse(file.readAll().toStdString(), nullptr, false) : Json();
}

}  // namespace

TEST(CaseExport, FilesMatchTheGoldenFilesAndNameTheSkippedCases) {
    ASSERT_TRUE(nt::sharedCaseServer().started());
    XdgDownloads xdg;
    QtStandardDirs dirs;
    ASSERT_EQ(dirs.downloadsDirectory(), xdg.downloads);
    RunningApp app(nt::sharedCaseServer().root(), false, &dirs);
    // The golden files were written for this user, whose name the server shows as "exp**@example.com".
    ASSERT_TRUE(app.signUp(nt::sharedCaseServer(), "expor@example.com"));
    const Json fixtures = exportFixtures();
    ASSERT_TRUE(fixtures.is_object());
    struct Method {
        const char* key;
        int code;
        const char* button;
        const char* word;
    };
    const Method methods[] = {{"liuyao", 1, "六爻案例导出", "六爻案例"},
                              {"liuren", 2, "六壬案例导出", "六壬案例"},
                              {"qimen", 4, "奇门案例导出", "奇门案例"}};
    // The server lists the newest first: saved in reverse, they come back in the fixtures' order.
    for (const Method& m : methods) {
        const auto& list = fixtures.at(m.key);
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            ASSERT_GT(nt::saveCase(app.env(), m.code, it->at("wenShi"), it->at("duanYu"), it->at("caseInfo")), 0);
    }

    app.router().pushNamed(QStringLiteral("/export/export"));
    auto* page = app.top<CaseExportPage>();
    ASSERT_NE(page, nullptr);
    page->setExportPageSize(2);  // every method's cases span several pages, all of which are read
    nt::shoot(app.window.get(), QStringLiteral("export_page.png"));
    for (const Method& m : methods) {
        SCOPED_TRACE(m.key);
        app.toasts.clear();
        page->findChild<ui::AppButton*>(QString::fromUtf8(m.button))->click();
        EXPECT_TRUE(ui::isLoadingShown(page));
        EXPECT_EQ(ui::loadingStatus(page), QStringLiteral("导出中请稍后..."));
        ASSERT_TRUE(waitFor([&] { return app.toasts.contains(QStringLiteral("文件已保存到电脑的下载目录中")); }));
        EXPECT_EQ(ui::visibleToastDuration(page), 3000);
        EXPECT_FALSE(ui::isLoadingShown(page));
        const QString path = page->lastWrittenPath();
        EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(xdg.downloads).absolutePath());
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QString::fromUtf8(m.word) + QLatin1Char('-')));
        EXPECT_TRUE(path.endsWith(QStringLiteral(".txt")));
        EXPECT_EQ(readAll(path), readAll(QStringLiteral(CASES_UI_GOLDEN_DIR "/") + m.key + QStringLiteral("_export.txt")));
        const auto saved = fixtures.at(m.key).size();
        EXPECT_GT(saved, 2u);
        if (m.code == 2) EXPECT_EQ(page->statusText(), QStringLiteral("已导出 %1 个案例").arg(saved));
        else EXPECT_TRUE(page->statusText().contains(QStringLiteral("未导出"))) << page->statusText().toStdString();
    }
    // The page names each case left out with the reason its own page gives.
    EXPECT_TRUE(page->statusText().contains(QStringLiteral("第4个（占问：年命有误）：卦主一无效"))) << page->statusText().toStdString();
    nt::shoot(app.window.get(), QStringLiteral("export_page_skipped.png"));
}

// A long list of cases left out stays readable in the smallest window and a large one: the line over it
// and every row have the height of their wrapped text, the list stands inside the page, and what it has
// no room for is scrolled to, the last row as whole as the first.
TEST(CaseExport, ALongListOfSkippedCasesIsReadableAtEverySize) {
    ASSERT_TRUE(nt::sharedCaseServer().started());
    XdgDownloads xdg;
    QtStandardDirs dirs;
    RunningApp app(nt::sharedCaseServer().root(), false, &dirs);
    ASSERT_TRUE(app.signUp(nt::sharedCaseServer(), "skiplist@example.com"));
    const Json fixtures = exportFixtures();
    ASSERT_TRUE(fixtures.is_object());
    const Json& liuyao = fixtures.at("liuyao");
    Json spoilt;  // 卦爻不全: a 六爻 case whose lines can't be read
    for (const Json& c : liuyao)
        if (c.at("wenShi") == "卦爻不全") spoilt = c.at("caseInfo");
    ASSERT_TRUE(spoilt.is_object());
    constexpr int kSkipped = 30;
    ASSERT_GT(nt::saveCase(app.env(), 1, "问财", "", liuyao.at(0).at("caseInfo")), 0);
    for (int i = 0; i < kSkipped; ++i)
        ASSERT_GT(nt::saveCase(app.env(), 1, "第" + std::to_string(i + 1) + "问：合伙开店能否长久，对方是否可靠，何时动手最为有利", "",
                               spoilt),
                  0);
    app.router().pushNamed(QStringLiteral("/export/export"));
    auto* page = app.top<CaseExportPage>();
    ASSERT_NE(page, nullptr);
    page->findChild<ui::AppButton*>(QStringLiteral("六爻案例导出"))->click();
    ASSERT_TRUE(waitFor([&] { return !page->exportInFlight() && !page->lastWrittenPath().isEmpty(); }));
    EXPECT_TRUE(page->statusText().contains(QStringLiteral("以下 %1 个案例").arg(kSkipped))) << page->statusText().toStdString();
    for (QSize size : {QSize(1280, 768), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        app.window->resize(size);
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_EQ(nt::cutTexts(page).join(QStringLiteral(" | ")).toStdString(), "");
        auto* list = page->findChild<QScrollArea*>(QStringLiteral("skippedCases"));
        ASSERT_TRUE(list);
        const QList<QLabel*> rows = list->widget()->findChildren<QLabel*>(QStringLiteral("skippedCase"));
        ASSERT_EQ(rows.size(), kSkipped);
        // The list lies whole inside the page, with room for more than a row or two.
        const QRect inPage(list->mapTo(page, QPoint(0, 0)), list->size());
        EXPECT_TRUE(page->rect().contains(inPage)) << inPage.y() << "+" << inPage.height() << " in " << page->height();
        EXPECT_GE(list->viewport()->height(), 3 * QFontMetrics(rows[0]->font()).height());
        EXPECT_GT(list->verticalScrollBar()->maximum(), 0);  // more rows than room: it scrolls
        for (QLabel* row : {rows.first(), rows.last()}) {
            list->ensureWidgetVisible(row, 0, 0);
            QApplication::processEvents();
            const QRect shown(row->mapTo(list->viewport(), QPoint(0, 0)), row->size());
            EXPECT_TRUE(list->viewport()->rect().contains(shown)) << row->text().toStdString();
            EXPECT_GE(row->height(), nt::neededRoom(row, row->text()).height()) << row->text().toStdString();
            EXPECT_GE(row->height(), QFontMetrics(row->font()).height());
        }
        list->verticalScrollBar()->setValue(0);
        nt::shoot(app.window.get(), QStringLiteral("export_page_skipped_list_%1.png").arg(size.width()));
    }
}

// Cases deleted elsewhere while the export reads its pages push no other case out of the file: each
// later page reads on from the last case read.
TEST(CaseExport, CasesDeletedBetweenPagesLeaveNoOtherOut) {
    ASSERT_TRUE(nt::sharedCaseServer().started());
    XdgDownloads xdg;
    QtStandardDirs dirs;
    RunningApp app(nt::sharedCaseServer().root(), false, &dirs);
    ASSERT_TRUE(app.signUp(nt::sharedCaseServer(), "beside@example.com"));
    const Json fixtures = exportFixtures();
    ASSERT_TRUE(fixtures.is_object());
    const Json& liuren = fixtures.at("liuren");
    constexpr int kCases = 9;
    std::vector<std::int64_t> ids;  // oldest first
    for (int i = 0; i < kCases; ++i) {
        const Json& f = liuren.at(static_cast<std::size_t>(i) % liuren.size());
        ids.push_back(nt::saveCase(app.env(), 2, "案例" + std::to_string(i), f.at("duanYu"), f.at("caseInfo")));
        ASSERT_GT(ids.back(), 0);
    }
    app.router().pushNamed(QStringLiteral("/export/export"));
    auto* page = app.top<CaseExportPage>();
    ASSERT_NE(page, nullptr);
    page->setExportPageSize(2);
    // Once the first page (the two newest cases) is read, both are deleted elsewhere, which moves every
    // later case two places forward in the listing.
    cases::BijiController elsewhere(app.env());
    QObject::connect(page, &CaseExportPage::exportPageRead, page, [&](qint64 pageNo) {
        if (pageNo != 1) return;
        bool done = false;
        elsewhere.deleteSelectedCases({ids[kCases - 1], ids[kCases - 2]}, [&](bool) { done = true; });
        waitFor([&] { return done; });
    });
    page->findChild<ui::AppButton*>(QStringLiteral("六壬案例导出"))->click();
    ASSERT_TRUE(waitFor([&] { return !page->exportInFlight() && !page->lastWrittenPath().isEmpty(); }));
    // The two deleted cases had been read; every other is written once.
    EXPECT_EQ(page->statusText(), QStringLiteral("已导出 %1 个案例").arg(kCases));
    const QString text = QString::fromUtf8(readAll(page->lastWrittenPath()));
    for (int i = 0; i < kCases; ++i)
        EXPECT_EQ(text.count(QStringLiteral("占问：案例%1\n").arg(i)), 1) << i;
}

// A server that pages by number alone leaves "lastCaseId" aside: there the export reads from the start
// again when the count of cases moved between two pages, and gives up without writing when it keeps
// moving.
TEST(CaseExport, ByNumberAloneTheExportRereadsWhenTheCountMoves) {
    const Json fixtures = exportFixtures();
    ASSERT_TRUE(fixtures.is_object());
    const Json info = fixtures.at("liuren").at(0).at("caseInfo");
    struct Row {
        const char* what;
        int cases;
        bool keepsMoving;  // a case goes after every page served, not only after the first
        QString status;
    };
    const Row rows[] = {
        {"two cases go once", 9, false, QStringLiteral("已导出 9 个案例")},
        {"cases keep going", 30, true, QStringLiteral("导出期间案例不断变动，未写入文件，请稍后再试")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        XdgDownloads xdg;
        QtStandardDirs dirs;
        nt::CannedHttpServer peer;
        std::vector<records::CaseRecord> stored;  // newest first
        for (int id = row.cases; id >= 1; --id) {
            records::CaseRecord r;
            r.caseId = id;
            r.dataType = 2;
            r.wenShi = "案例" + std::to_string(id);
            r.caseInfo = info;
            stored.push_back(r);
        }
        int served = 0;
        peer.respond = [&](const nt::CannedRequest& req) {
            const Json q = Json::parse(req.body.toStdString());
            const std::size_t size = q.at("pageSize"), from = (q.at("pageNo").get<std::size_t>() - 1) * size;
            records::CasePage page;
            page.pageNo = q.at("pageNo");
            page.rowCntPerPage = static_cast<std::int64_t>(size);
            page.totalRowCount = static_cast<std::int64_t>(stored.size());
            page.totalPage = static_cast<std::int64_t>((stored.size() + size - 1) / size);
            for (std::size_t i = from; i < std::min(stored.size(), from + size); ++i) page.list.push_back(stored[i]);
            page.condition = Json{{"dataType", 2}, {"wenShi", ""}};
            const Json reply = {{"msg", "ok"}, {"code", 200}, {"succeed", true}, {"data", page.toJson()}};
            // Deleted elsewhere once the page is out: the newest cases, which were read already.
            const std::size_t gone = ++served == 1 ? 2 : row.keepsMoving ? 1 : 0;
            stored.erase(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(std::min(gone, stored.size())));
            return QByteArray::fromStdString(reply.dump());
        };
        RunningApp app(peer.root(), false, &dirs);
        app.router().pushNamed(QStringLiteral("/export/export"));
        auto* page = app.top<CaseExportPage>();
        ASSERT_NE(page, nullptr);
        page->setExportPageSize(2);
        page->findChild<ui::AppButton*>(QStringLiteral("六壬案例导出"))->click();
        ASSERT_TRUE(waitFor([&] { return !page->exportInFlight(); }));
        EXPECT_EQ(page->statusText(), row.status);
        EXPECT_EQ(page->lastWrittenPath().isEmpty(), row.keepsMoving);
        if (!row.keepsMoving) {
            const QString text = QString::fromUtf8(readAll(page->lastWrittenPath()));
            for (int id = 1; id <= 9; ++id) EXPECT_EQ(text.count(QStringLiteral("占问：案例%1\n").arg(id)), 1) << id;
        }
    }
}

TEST(CaseExport, AnExistingFileIsNeverReplaced) {
    QTemporaryDir dir;
    const QString name = QStringLiteral("奇门案例-2024-07-10_21-33-05.txt");
    const auto first = cases::writeTextFileSafely(dir.path(), name, "一");
    const auto second = cases::writeTextFileSafely(dir.path(), name, "二");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(QFileInfo(*first).fileName(), name);
    EXPECT_EQ(QFileInfo(*second).fileName(), QStringLiteral("奇门案例-2024-07-10_21-33-05 (2).txt"));
    EXPECT_EQ(readAll(*first), QByteArray("一"));
    EXPECT_EQ(readAll(*second), QByteArray("二"));
    // Nothing else is left in the folder, no temporary file among it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    // Only a plain name inside the folder is written.
    for (const QString& bad : {QStringLiteral("../逃出.txt"), QStringLiteral("/tmp/逃出.txt"), QStringLiteral("子/逃出.txt"),
                               QStringLiteral(".."), QString()})
        EXPECT_FALSE(cases::writeTextFileSafely(dir.path(), bad, "五")) << bad.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir(dir.path()).filePath(QStringLiteral("../逃出.txt"))));
    // A name whose rename fails (a dangling link holds it) is passed over for the next free one.
    const QString held = QStringLiteral("占用.txt");
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("无此文件")), dir.filePath(held)));
    const auto beside = cases::writeTextFileSafely(dir.path(), held, "六");
    ASSERT_TRUE(beside);
    EXPECT_EQ(QFileInfo(*beside).fileName(), QStringLiteral("占用 (2).txt"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("无此文件"))));  // nothing written through the link
    // A folder that does not exist yet is made; one that cannot be is refused.
    EXPECT_TRUE(cases::writeTextFileSafely(dir.filePath(QStringLiteral("新")), name, "三"));
    EXPECT_FALSE(cases::writeTextFileSafely(QStringLiteral("/proc/norvak-none"), name, "四"));
}
