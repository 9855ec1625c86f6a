// The three transfer pages with running, paused, failed and finished rows,
// rows that failed (with the reason the tool tip gives) or wait for a retry,
// and the pages empty. The rows are driven the way the scheduler reports, so
// the pictures do not depend on how fast real transfers happen to be.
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
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolTip>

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

// Shows a navigation entry of the transfer page (0 downloading, 1
// uploading, 2 finished).
void showTransferPage(vizOzazForm *window, int row)
{
    window->findChild<QPushButton *>(QStringLiteral("tranferbtn"))->click();
    auto *nav = window->findChild<QListWidget *>(QStringLiteral("DiskNavigateBar"));
    if (nav && nav->item(row)) {
        nav->setCurrentRow(row);
        emit nav->itemClicked(nav->item(row));
    }
}

// A window on the transfer page whose rows are driven by hand: no real
// transfers, and nothing an earlier shot stored in the account's database.
vizOzazForm *emptyTransferWindow(ShotContext &context, TransferRows **rowsOut)
{
    if (!context.login())
        return nullptr;
    auto *window = new vizOzazForm;
    window->resize(1200, 760);
    window->show();
    auto *pool = window->findChild<loadfilethreadpool *>();
    auto *rows = window->findChild<TransferRows *>();
    *rowsOut = rows;
    if (!pool || !rows)
        return window;
    pool->closepool();
    rows->cancelAll(Upload);
    rows->cancelAll(Download);
    rows->clearFinished();
    return window;
}

// The key of the listed row named `name`.
QString keyOfName(TransferRows *rows, const QString &name)
{
    for (const QString &key : rows->loadingIndexMap().keys()) {
        Diskloadingfileinformation r;
        if (rows->record(key, &r) && r.filename == name)
            return key;
    }
    return QString();
}

// The tool tip of a row, as hovering its status shows it: drawn into the
// window, since a real tool tip is a window of its own.
void showRowTip(QListView *view, const QString &key)
{
    QAbstractItemModel *model = view->model();
    for (int i = 0; i < model->rowCount(); ++i) {
        const QModelIndex index = model->index(i, 0);
        if (TransferRows::recordAt(index).fileuuid != key)
            continue;
        const QRect row = view->visualRect(index);
        auto *tip = new QLabel(index.data(Qt::ToolTipRole).toString(), view->viewport());
        tip->setObjectName(QStringLiteral("rowTip"));
        tip->setPalette(QToolTip::palette());
        tip->setAutoFillBackground(true);
        tip->setFrameShape(QFrame::Box);
        tip->setMargin(4);
        tip->adjustSize();
        tip->move(row.right() - 150, row.top() + 46);
        tip->show();
        return;
    }
}

// A window on the transfer page with a few rows of each kind; `row` is the
// navigation entry shown (0 downloading, 1 uploading, 2 finished).
vizOzazForm *transferWindow(ShotContext &context, int row)
{
    TransferRows *rows = nullptr;
    vizOzazForm *window = emptyTransferWindow(context, &rows);
    if (!window || !rows)
        return window;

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
    const QString minutes = keyOfName(rows, QStringLiteral("会议纪要.docx"));
    const QString photo = keyOfName(rows, QStringLiteral("团队合影.png"));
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

    showTransferPage(window, row);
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

// A download that failed on the network, with its reason as hovering shows
// it, beside one whose local disk is full.
VZ_SHOT(transfers_failed, "transfers-failed")
{
    vizOzazForm *window = transferWindow(context, 0);
    auto *rows = window ? window->findChild<TransferRows *>() : nullptr;
    if (!rows)
        return window;
    rows->on_updatepoolfilestatus(Download, QStringLiteral("d4"), StatusNetworkFailed);
    rows->on_updatepoolfilestatus(Download, QStringLiteral("d3"), StatusDiskFull);
    showRowTip(window->findChild<QListView *>(QStringLiteral("downloadingListView")),
        QStringLiteral("d4"));
    return window;
}

// An upload waiting for its automatic retry after a network failure.
VZ_SHOT(transfers_retrying, "transfers-retrying")
{
    vizOzazForm *window = transferWindow(context, 1);
    auto *rows = window ? window->findChild<TransferRows *>() : nullptr;
    auto *pool = window ? window->findChild<loadfilethreadpool *>() : nullptr;
    if (!rows || !pool)
        return window;
    const QString key = keyOfName(rows, QStringLiteral("会议纪要.docx"));
    emit pool->retryScheduled(Upload, key, StatusNetworkFailed, 10000, 2);
    showRowTip(window->findChild<QListView *>(QStringLiteral("uploadingListView")), key);
    return window;
}

// One page of the transfer list with nothing on it.
QWidget *emptyTransferShot(ShotContext &context, int page)
{
    TransferRows *rows = nullptr;
    vizOzazForm *window = emptyTransferWindow(context, &rows);
    if (window)
        showTransferPage(window, page);
    return window;
}

VZ_SHOT(transfers_empty_downloading, "transfers-empty-downloading")
{
    return emptyTransferShot(context, 0);
}

VZ_SHOT(transfers_empty_uploading, "transfers-empty-uploading")
{
    return emptyTransferShot(context, 1);
}

VZ_SHOT(transfers_empty_finished, "transfers-empty-finished")
{
    return emptyTransferShot(context, 2);
}
