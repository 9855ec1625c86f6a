// The file list's side of the transfers: the upload and download commands
// and drops of local files, which the transfer page queues, the fly-in of a
// started download, and a finished upload appearing in the folder shown.
#include "vizozazform.h"
#include "ui_vizozazform.h"

#include "dialogs/flyineffect.h"
#include "transfers/filedropfilter.h"
#include "transfers/transferpage.h"

#include <QFileDialog>

namespace {

vizOzazForm::UploadFileChooser &uploadChooser()
{
    static vizOzazForm::UploadFileChooser chooser;
    return chooser;
}

} // namespace

void vizOzazForm::setUploadFileChooser(const UploadFileChooser &chooser)
{
    uploadChooser() = chooser;
}

void vizOzazForm::initFileTransfers()
{
    // Local files dropped on the file list are uploaded into the folder shown.
    auto *drops = new FileDropFilter(ui->fileview);
    drops->watch(ui->fileview);
    drops->setAcceptor([this] { return canUploadHere(); });
    connect(drops, &FileDropFilter::filesDropped, this, &vizOzazForm::uploadLocalFiles);
}

bool vizOzazForm::canUploadHere() const
{
    // Only a folder of the drive receives files: not the recycle bin, a
    // category or search results.
    return !isRecycleView && !isSearchMode && currentType().isEmpty();
}

void vizOzazForm::on_uploadbtn_clicked()
{
    uploadbtnclick();
}

void vizOzazForm::uploadbtnclick()
{
    QStringList files;
    if (uploadChooser()) {
        files = uploadChooser()(this);
    } else {
        auto *dialog = new QFileDialog(
            this, QStringLiteral("请选择文件"), QStringLiteral("."), tr("File(*)"));
        dialog->setFileMode(QFileDialog::ExistingFiles);
        dialog->setViewMode(QFileDialog::Detail);
        if (dialog->exec() == QDialog::Accepted)
            files = dialog->selectedFiles();
        delete dialog;
    }
    if (!files.isEmpty())
        uploadLocalFiles(files);
}

void vizOzazForm::uploadLocalFiles(const QStringList &paths)
{
    transfers->uploadLocalFiles(paths, currentDir.uuid);
}

void vizOzazForm::on_downloadbtn_clicked()
{
    downloadbtnclick();
}

void vizOzazForm::downloadbtnclick()
{
    getCurrentSelectedFileList();
    if (selectedFileList.isEmpty()) {
        showPromptBoxWith(
            QStringLiteral("请选择文件！"), 1, QString(), QStringLiteral("确定"), QString());
        return;
    }
    downloadFileAction();
}

void vizOzazForm::downloadButtonActionSlot()
{
    getCurrentSelectedFileList();
    if (!selectedFileList.isEmpty())
        downloadFileAction();
}

void vizOzazForm::downloadFileAction()
{
    getCurrentSelectedFileList();
    transfers->downloadFileAction(selectedFileList);
}

void vizOzazForm::startAnimation(Diskfileinformation entry)
{
    auto *fly = findChild<FlyInEffect *>(QStringLiteral("downloadFlyIn"));
    if (!fly) {
        fly = new FlyInEffect(this);
        fly->setObjectName(QStringLiteral("downloadFlyIn"));
    }
    const QPoint from = ui->fileview->viewport()->mapTo(this, QPoint(entry.animX, entry.animY));
    const QPoint button = ui->tranferbtn->mapTo(this, QPoint(0, 0));
    fly->start(entry.smallIcon.isEmpty() ? entry.largeIcon : entry.smallIcon, from,
        button + QPoint(240, 0));
}

void vizOzazForm::onUploadFinished(const Diskfileinformation &fileInfo)
{
    currentPage = 1;
    const bool showing = !isRecycleView && !isSearchMode && currentType().isEmpty()
        && ui->stackedWidget->currentIndex() == filePageIndex();
    if (showing && !fileInfo.uuid.isEmpty() && fileInfo.parentUuid == currentDir.uuid) {
        if (ui->fileview->count() == 0) {
            refreshCurrentPageFileListAction(0);
        } else {
            showEntries({fileInfo});
            setLoadFileCount();
        }
    }
}
