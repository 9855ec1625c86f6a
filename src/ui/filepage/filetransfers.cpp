// The file list's side of the transfers: the upload and download commands
// and drops of local files, which the transfer page queues (asked through
// the window's wiring), the fly-in of a started download, and a finished
// upload appearing in the folder shown.
#include "filepage/filepage.h"
#include "ui_vizozazform.h"

#include "dialogs/flyineffect.h"
#include "rules/spacedisplay.h"
#include "transfers/filedropfilter.h"

#include <QFileDialog>

namespace {

FilePage::UploadFileChooser &uploadChooser()
{
    static FilePage::UploadFileChooser chooser;
    return chooser;
}

} // namespace

void FilePage::setUploadFileChooser(const UploadFileChooser &chooser)
{
    uploadChooser() = chooser;
}

void FilePage::initFileTransfers()
{
    // Local files dropped on the file list are uploaded into the folder shown.
    auto *drops = new FileDropFilter(ui->fileview);
    drops->watch(ui->fileview);
    drops->setAcceptor([this] { return canUploadHere(); });
    connect(drops, &FileDropFilter::filesDropped, this, &FilePage::uploadLocalFiles);
}

bool FilePage::canUploadHere() const
{
    // Only a folder of the drive receives files: not the recycle bin, a
    // category or search results.
    return !isRecycleView && !isSearchMode && currentType().isEmpty();
}

void FilePage::on_uploadbtn_clicked()
{
    uploadbtnclick();
}

void FilePage::uploadbtnclick()
{
    QStringList files;
    if (uploadChooser()) {
        files = uploadChooser()(window());
    } else {
        auto *dialog = new QFileDialog(
            window(), QStringLiteral("请选择文件"), QStringLiteral("."), tr("File(*)"));
        dialog->setFileMode(QFileDialog::ExistingFiles);
        dialog->setViewMode(QFileDialog::Detail);
        if (dialog->exec() == QDialog::Accepted)
            files = dialog->selectedFiles();
        delete dialog;
    }
    if (!files.isEmpty())
        uploadLocalFiles(files);
}

void FilePage::uploadLocalFiles(const QStringList &paths)
{
    emit uploadRequested(paths, currentDir.uuid);
}

void FilePage::on_downloadbtn_clicked()
{
    downloadbtnclick();
}

void FilePage::downloadbtnclick()
{
    getCurrentSelectedFileList();
    if (selectedFileList.isEmpty()) {
        ask(
            QStringLiteral("请选择文件！"), 1, QString(), QStringLiteral("确定"), QString());
        return;
    }
    downloadFileAction();
}

void FilePage::downloadButtonActionSlot()
{
    getCurrentSelectedFileList();
    if (!selectedFileList.isEmpty())
        downloadFileAction();
}

void FilePage::downloadFileAction()
{
    getCurrentSelectedFileList();
    emit downloadRequested(selectedFileList);
}

void FilePage::startAnimation(Diskfileinformation entry)
{
    QWidget *frame = window();
    auto *fly = frame->findChild<FlyInEffect *>(QStringLiteral("downloadFlyIn"));
    if (!fly) {
        fly = new FlyInEffect(frame);
        fly->setObjectName(QStringLiteral("downloadFlyIn"));
    }
    const QPoint from = ui->fileview->viewport()->mapTo(frame, QPoint(entry.animX, entry.animY));
    const QPoint button = ui->tranferbtn->mapTo(frame, QPoint(0, 0));
    fly->start(entry.smallIcon.isEmpty() ? entry.largeIcon : entry.smallIcon, from,
        button + QPoint(240, 0));
}

void FilePage::onUploadFinished(const Diskfileinformation &fileInfo)
{
    requestSpaceRefresh(this);
    currentPage = 1;
    const bool showing = !isRecycleView && !isSearchMode && currentType().isEmpty()
        && isCurrentPage();
    if (showing && !fileInfo.uuid.isEmpty() && fileInfo.parentUuid == currentDir.uuid) {
        if (ui->fileview->count() == 0) {
            refreshCurrentPageFileListAction(0);
        } else {
            showEntries({fileInfo});
            setLoadFileCount();
        }
    }
}
