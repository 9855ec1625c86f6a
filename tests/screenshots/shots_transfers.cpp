// The three transfer pages with running, paused, failed and finished rows.
// The rows are driven the way the scheduler reports, so the pictures do
// not depend on how fast real transfers happen to be.
#include "shots.h"

#include "api/filepresentation.h"
#include "filepage/filepage.h"
#include "mainwindow/vizozazform.h"
#include "transfer/loadfilethreadpool.h"
#include "transfer/transfercodes.h"
#include "transfers/transferpage.h"
#include "transfers/transferrows.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>

using namespace TransferCodes;

namespace {

Diskfileinformation demoEntry(
    const QString &uuid, const QString &name, qint64 size, const QString &icon)
{
    Diskfileinformation e;
    e.uuid = uuid;
    e.fileName = name;
    e.fileSize = QString::number(size);
    e.showSize = getShowSizeWithFileSize(QString::number(size));
    e.largeIcon = QStringLiteral(":/image/iconmax/") + icon;
    e.fileType = name.section(QLatin1Char('.'), -1);
    return e;
}

// A window on the transfer page with a few rows of each kind; `row` is the
// navigation entry shown (0 downloading, 1 uploading, 2 finished).
vizOzazForm *transferWindow(ShotContext &context, int row)
{
    if (!context.login())
        return nullptr;
    auto *window = new vizOzazForm;
    window->resize(1200, 760);
    window->show();
    auto *pool = window->findChild<loadfilethreadpool *>();
    auto *rows = window->findChild<TransferRows *>();
    if (!pool || !rows)
        return window;
    // No real transfers: the rows below are driven by hand.
    pool->closepool();

    const QString local = QDir::homePath() + QStringLiteral("/下载");
    QDir().mkpath(local);
    struct Demo
    {
        const char *uuid;
        const char *name;
        qint64 size;
        const char *icon;
    };
    const Demo downloads[] {{"d1", "年度总结报告.pdf", 48 * 1048576, "pdf.png"},
        {"d2", "产品宣传片.mp4", 620 * 1048576, "avi.png"},
        {"d3", "客户名单.xlsx", 3 * 1048576, "xls.png"},
        {"d4", "设计稿.zip", 210 * 1048576, "zip.png"}};
    for (const Demo &d : downloads) {
        const Diskfileinformation e = demoEntry(QString::fromUtf8(d.uuid),
            QString::fromUtf8(d.name), d.size, QString::fromLatin1(d.icon));
        rows->addDownLoadingFileItem(e, local + QLatin1Char('/') + e.fileName);
    }
    rows->on_updateloadfile(
        Download, QStringLiteral("d1"), 31 * 1048576, 48 * 1048576, 12, ProgressReport, {});
    rows->on_updateloadfile(
        Download, QStringLiteral("d2"), 150 * 1048576, 620 * 1048576, 40, ProgressReport, {});
    rows->flushPending();
    rows->loadingfileview_delitem(QStringLiteral("d2"), DownloadRunning);
    rows->on_updatepoolfilestatus(Download, QStringLiteral("d3"), StatusVerifyFailed);

    // Uploads of real local files, so their sizes and icons are the files'.
    QStringList paths;
    const std::pair<const char *, int> uploads[] {
        {"会议纪要.docx", 2 * 1048576}, {"团队合影.png", 5 * 1048576}, {"预算表.xlsx", 700 * 1024}};
    for (const auto &[name, size] : uploads) {
        const QString path = local + QLatin1Char('/') + QString::fromUtf8(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.resize(size);
        paths << path;
    }
    window->filePage()->uploadLocalFiles(paths);
    // The upload rows by name.
    QHash<QString, QString> keyOf;
    for (const QString &key : rows->loadingIndexMap().keys()) {
        Diskloadingfileinformation r;
        if (rows->record(key, &r) && isUploadListState(r.loadtype))
            keyOf.insert(r.filename, key);
    }
    const QString minutes = keyOf.value(QStringLiteral("会议纪要.docx"));
    const QString photo = keyOf.value(QStringLiteral("团队合影.png"));
    if (!minutes.isEmpty() && !photo.isEmpty()) {
        rows->on_updateloadfile(Upload, minutes, 1048576, 2 * 1048576, 2, ProgressReport, {});
        rows->on_updateloadfile(Upload, photo, 3 * 1048576, 5 * 1048576, 3, ProgressReport, {});
        rows->flushPending();
        rows->loadingfileview_delitem(photo, UploadRunning);
    }

    // Finished transfers.
    const Demo finished[] {{"f1", "项目计划书.docx", 860 * 1024, "doc.png"},
        {"f2", "发布会.mp4", 96 * 1048576, "avi.png"},
        {"f3", "合同扫描件.pdf", 4 * 1048576, "pdf.png"}};
    for (const Demo &d : finished) {
        const Diskfileinformation e = demoEntry(QString::fromUtf8(d.uuid),
            QString::fromUtf8(d.name), d.size, QString::fromLatin1(d.icon));
        rows->addDownLoadingFileItem(e, local + QLatin1Char('/') + e.fileName);
        rows->on_updateloadfile(Download, e.uuid, d.size, d.size, 5, ProgressFinished, {});
    }

    window->findChild<QPushButton *>(QStringLiteral("tranferbtn"))->click();
    auto *nav = window->findChild<QListWidget *>(QStringLiteral("DiskNavigateBar"));
    if (nav && nav->item(row)) {
        nav->setCurrentRow(row);
        emit nav->itemClicked(nav->item(row));
    }
    // The popup of the last finished transfer is not part of these pictures.
    window->transferPage()->onShowMessageTimerTimeout();
    return window;
}

} // namespace

VZ_SHOT(transfers_downloading, "transfers-downloading")
{
    return transferWindow(context, 0);
}

VZ_SHOT(transfers_uploading, "transfers-uploading")
{
    return transferWindow(context, 1);
}

VZ_SHOT(transfers_finished, "transfers-finished")
{
    return transferWindow(context, 2);
}
