// The file list's side of the transfers: the upload and download commands
// and drops of local files, which the transfer page queues (asked through
// the window's wiring), the fly-in of a started download, and a finished
// upload appearing in the folder shown.
#include "filepage/filepage.h"
#include "ui_vizozazform.h"

#include "dialogs/flyineffect.h"
#include "rules/spacedisplay.h"
#include "transfers/filedropfilter.h"

#include "dialogs/custommenu.h"

#include <QAccessibleWidget>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QStandardPaths>

namespace {

// A function-local static, so one chooser serves every FilePage in the process; while it is empty
// (tests false), uploadbtnclick falls back to a QFileDialog.
FilePage::UploadFileChooser &uploadChooser()
{
    static FilePage::UploadFileChooser chooser;
    return chooser;
}

FilePage::UploadFolderChooser &uploadFolderChooser()
{
    static FilePage::UploadFolderChooser chooser;
    return chooser;
}

// The upload button as assistive technology sees it: besides pressing it
// (which opens the menu), its two menu entries are actions of their own,
// since a pop-up menu is out of their reach.
class UploadButtonAccessible : public QAccessibleWidget
{
public:
    explicit UploadButtonAccessible(QWidget *button)
        : QAccessibleWidget(button, QAccessible::Button)
    { }

    // The press action plus one action per menu entry; the two entry names must equal the strings
    // uploadMenuItemClick compares, or the action arrives there and does nothing.
    QStringList actionNames() const override
    {
        return {pressAction(), QStringLiteral("上传文件"), QStringLiteral("上传文件夹")};
    }

    void doAction(const QString &name) override
    {
        // The page is the first FilePage found in the button's top-level window; without one, or
        // while the button is disabled, every action does nothing.
        FilePage *page = widget()->window()->findChild<FilePage *>();
        if (!page || !widget()->isEnabled())
            return;
        // After the call has returned: a dialog may open.
        if (name == pressAction()) {
            QMetaObject::invokeMethod(
                widget(), [button = widget()] { static_cast<QPushButton *>(button)->click(); },
                Qt::QueuedConnection);
        } else if (actionNames().contains(name)) {
            // The press action is tested first, so only the two menu entry names reach this
            // branch, passed on unchanged as the menu title.
            QMetaObject::invokeMethod(
                page, [page, name] { page->uploadMenuItemClick(name); }, Qt::QueuedConnection);
        }
    }
};

// Qt asks each installed factory about each object; null for anything but the push button named
// uploadbtn leaves those objects to other factories and the default interfaces.
QAccessibleInterface *uploadButtonAccessible(const QString &, QObject *object)
{
    auto *button = qobject_cast<QPushButton *>(object);
    if (button && button->objectName() == QLatin1String("uploadbtn"))
        return new UploadButtonAccessible(button);
    return nullptr;
}

} // namespace

void FilePage::setUploadFileChooser(const UploadFileChooser &chooser)
{
    uploadChooser() = chooser;
}

void FilePage::setUploadFolderChooser(const UploadFolderChooser &chooser)
{
    uploadFolderChooser() = chooser;
}

void FilePage::installUploadButtonAccessible()
{
    // The static is initialized only once, so the factory is installed at most once per process
    // however many pages call this; the comma expression just runs the install inside that
    // initializer.
    static const bool installed = (QAccessible::installFactory(uploadButtonAccessible), true);
    Q_UNUSED(installed)
}

void FilePage::initFileTransfers()
{
    // Local files dropped on the file list are uploaded into the folder shown.
    auto *drops = new FileDropFilter(ui->fileview);
    drops->watch(ui->fileview);
    // The acceptor is asked at each drop, so drops are refused in the recycle bin, a category or
    // search results while the filter stays installed.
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
    // Files or a whole folder, from a small menu below the button.
    if (!uploadMenu) {
        // Built on the first click and kept, so this connection is made once and later clicks only
        // pop the same menu up again.
        uploadMenu = new custommenu(this);
        uploadMenu->setObjectName(QStringLiteral("uploadMenu"));
        uploadMenu->setAccessibleName(QStringLiteral("上传"));
        MenuItemInformation files;
        files.text = QStringLiteral("上传文件");
        MenuItemInformation folder;
        folder.text = QStringLiteral("上传文件夹");
        uploadMenu->setMenuStyle(CustomMenuTextOnly);
        uploadMenu->setItemsWithList({files, folder});
        // At least 120 pixels: a 90-pixel button gets a 120-pixel menu, a 150-pixel button a
        // 150-pixel one.
        uploadMenu->setFixedWidth(qMax(120, ui->uploadbtn->width()));
        connect(
            uploadMenu, &custommenu::menuItemClickedSignals, this, &FilePage::uploadMenuItemClick);
    }
    uploadMenu->popup(ui->uploadbtn->mapToGlobal(QPoint(0, ui->uploadbtn->height())));
}

void FilePage::uploadMenuItemClick(QString title)
{
    if (title == QStringLiteral("上传文件"))
        uploadbtnclick();
    else if (title == QStringLiteral("上传文件夹"))
        uploadFolderClick();
}

void FilePage::uploadFolderClick()
{
    QString folder;
    if (uploadFolderChooser()) {
        folder = uploadFolderChooser()(window());
    } else {
        const QStringList homes = QStandardPaths::standardLocations(QStandardPaths::HomeLocation);
        // Starts in the first home location; if Qt reports none, value(0) is empty and the start
        // path is only the separator.
        folder = QFileDialog::getExistingDirectory(window(), QStringLiteral("请选择文件夹"),
            homes.value(0) + QDir::separator(),
            QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    }
    // Empty means the chooser or dialog was cancelled; otherwise the one folder goes out as a
    // one-element list.
    if (!folder.isEmpty())
        uploadLocalFiles({folder});
}

void FilePage::onFolderMade(const QString &folderUuid)
{
    // Reloads without resetting the page, and only when the normal drive view is showing the
    // folder with that uuid.
    if (canUploadHere() && currentDir.uuid == folderUuid)
        refreshCurrentPageFileListAction(0);
}

void FilePage::uploadbtnclick()
{
    QStringList files;
    if (uploadChooser()) {
        files = uploadChooser()(window());
    } else {
        // Starts in the working directory and allows several existing files; exec blocks until the
        // dialog closes, and it is deleted right after.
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
    // Button, folder and drop uploads all end here; the target is the folder shown at the moment
    // of emitting.
    emit uploadRequested(paths, currentDir.uuid);
}

void FilePage::on_downloadbtn_clicked()
{
    downloadbtnclick();
}

void FilePage::downloadbtnclick()
{
    getCurrentSelectedFileList();
    // Checks live in the item records, so they are re-read first; with none checked a one-button
    // message replaces the download.
    if (selectedFileList.isEmpty()) {
        ask(QStringLiteral("请选择文件！"), 1, QString(), QStringLiteral("确定"), QString());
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
    // Re-reads the checks so a direct caller also emits the current selection.
    getCurrentSelectedFileList();
    emit downloadRequested(selectedFileList);
}

void FilePage::startAnimation(Diskfileinformation entry)
{
    QWidget *frame = window();
    // One effect per window, found by object name and created on first use, so later downloads
    // reuse it.
    auto *fly = frame->findChild<FlyInEffect *>(QStringLiteral("downloadFlyIn"));
    if (!fly) {
        fly = new FlyInEffect(frame);
        fly->setObjectName(QStringLiteral("downloadFlyIn"));
    }
    // The stored animation point is in viewport coordinates and the button origin in its own; both
    // are mapped into the window so start and end share one system.
    const QPoint from = ui->fileview->viewport()->mapTo(frame, QPoint(entry.animX, entry.animY));
    const QPoint button = ui->tranferbtn->mapTo(frame, QPoint(0, 0));
    // The small icon is preferred and the large one used when it is empty; the flight ends 240
    // pixels right of the transfer button's top-left corner.
    fly->start(entry.smallIcon.isEmpty() ? entry.largeIcon : entry.smallIcon, from,
        button + QPoint(240, 0));
}

void FilePage::onUploadFinished(const Diskfileinformation &fileInfo)
{
    // Space is refreshed and the page reset to 1 after every finished upload, shown or not.
    requestSpaceRefresh();
    currentPage = 1;
    const bool showing
        = !isRecycleView && !isSearchMode && currentType().isEmpty() && isCurrentPage();
    if (showing && !fileInfo.uuid.isEmpty() && fileInfo.parentUuid == currentDir.uuid) {
        // An empty list is showing the hint, so it is reloaded fully; otherwise the record is
        // appended at the end and the count line redone without refetching.
        if (ui->fileview->count() == 0) {
            refreshCurrentPageFileListAction(0);
        } else {
            showEntries({fileInfo});
            setLoadFileCount();
        }
    }
}
