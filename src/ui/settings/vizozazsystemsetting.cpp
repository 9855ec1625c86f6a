/*
 * Builds and runs the settings dialog. The section list switches the pages of a stacked widget,
 * and the widgets are filled from the stored preferences. Every edit compares the widgets with
 * what is stored and enables or disables the apply button. Applying stores all values at once and
 * then emits applyButtonClickAction. Backup folders are written to the database as soon as they
 * are added or deleted, independent of apply. While the widgets are being filled, m_loading
 * silences the change handlers until one final check. Folder picking and the sound preview go
 * through replaceable hooks.
 */
#include "settings/vizozazsystemsetting.h"

#include "settings/settingsdelegates.h"
#include "services/sound.h"
#include "store/userdbsession.h"
#include "ui_vizozazsystemsetting.h"
#include "dialogs/windowdragger.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidgetItem>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>

namespace {

const QString kApplyEnabledStyle = QStringLiteral(
    "QPushButton{border:1px solid rgb(22,119,255); border-radius:3px;color:rgb(22,119,255);"
    "background-color:white;font-family:Microsoft YaHei;}"
    "QPushButton:hover,QPushButton:focus{background-color:rgb(230,246,255);}");
const QString kApplyDisabledStyle = QStringLiteral(
    "QPushButton{border:1px solid rgb(217,217,217); border-radius:3px;color:#9E9E9E;"
    "background-color:white;font-family:Microsoft YaHei;}");

// Being static, a chooser set before any dialog exists is used by every dialog created later.
VizOzazSystemSetting::FolderChooser &folderChooser()
{
    static VizOzazSystemSetting::FolderChooser chooser;
    return chooser;
}

// Builds the backup-count label text; it is shown after the list is built and after each deletion.
QString backupCountText(int count)
{
    return QStringLiteral("共%1个备份文件").arg(count);
}

} // namespace

void VizOzazSystemSetting::setFolderChooser(FolderChooser chooser)
{
    folderChooser() = std::move(chooser);
}

VizOzazSystemSetting::VizOzazSystemSetting(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::VizOzazSystemSetting)
{
    ui->setupUi(this);
    // Only the title bar moves the window.
    WindowDragger::install(this, [this](const QPoint &pos) {
        return ui->titleWidget->geometry().contains(ui->mainWidget->mapFrom(this, pos));
    });
    setWindowTitle(QStringLiteral("网盘设置"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    ui->uploadCountComboBox->hide(); // read, never shown: one count serves both directions
    // initparameter installs the delegates and reads the backup folders. loadStoredValues must
    // wait until m_soundGroup exists, because it looks up and enables the group's buttons.
    initparameter();
    setFontSizeAction();

    // The ids 0..2 match the soundIndex texts, so m_soundGroup->button(index) finds the radio
    // button for a stored index.
    m_soundGroup = new QButtonGroup(this);
    m_soundGroup->addButton(ui->soundRadioButton1, 0);
    m_soundGroup->addButton(ui->soundRadioButton2, 1);
    m_soundGroup->addButton(ui->soundRadioButton3, 2);
    connect(m_soundGroup, QOverload<QAbstractButton *>::of(&QButtonGroup::buttonClicked), this,
        &VizOzazSystemSetting::buttonGroupWithButtonClicked);

    loadStoredValues();
}

VizOzazSystemSetting::~VizOzazSystemSetting()
{
    delete ui;
}

void VizOzazSystemSetting::setSoundPlayer(std::unique_ptr<SoundPlayer> player)
{
    // A null player is ignored and the current one is kept. When none exists yet, the first
    // preview creates one.
    if (player)
        m_soundPlayer = std::move(player);
}

void VizOzazSystemSetting::initparameter()
{
    // The filter swaps the add button's icon on hover and turns the Delete key on the list into a
    // row deletion.
    ui->addBackupButton->installEventFilter(this);
    ui->backupListWidget->installEventFilter(this);
    ui->addBackupButton->setIcon(QIcon(QStringLiteral(":/image/disk/jiahao000.png")));
    connect(ui->okPushButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->cancelPushButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->addBackupButton, &QPushButton::clicked, this,
        &VizOzazSystemSetting::chooseBackupFolder);
    // These widgets are connected by hand. The others reach isChangedValueAction through the on_
    // slots, which setupUi connects by name.
    connect(ui->blocksComboBox, &QComboBox::currentTextChanged, this,
        &VizOzazSystemSetting::isChangedValueAction);
    for (QSpinBox *limit : {ui->uploadLimitSpinBox, ui->downloadLimitSpinBox})
        connect(limit, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &VizOzazSystemSetting::isChangedValueAction);

    const QString scrollStyle = QStringLiteral(
        "QScrollBar:vertical{width:6px;background:rgba(0,0,0,20%);margin:0;border-radius:3px;}"
        "QScrollBar::handle:vertical{background:rgb(215,215,215);border-radius:3px;min-height:20px;}"
        "QScrollBar::handle:vertical:hover{background:rgb(178,178,178);}"
        "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}");
    ui->backupListWidget->verticalScrollBar()->setStyleSheet(scrollStyle);

    // The delegate has the dialog as parent, so it is deleted with the dialog.
    ui->settingMenuListWidget->setItemDelegate(new VizOzazSettingMenuItem(this));
    ui->settingMenuListWidget->setMouseTracking(true);
    loadSettingMenu();
    // A click and a change of current row both lead to showSection.
    connect(ui->settingMenuListWidget, &QListWidget::itemClicked, this,
        &VizOzazSystemSetting::ShowTransferList);
    connect(ui->settingMenuListWidget, &QListWidget::currentRowChanged, this,
        &VizOzazSystemSetting::showSection);

    auto *backupDelegate = new BackupFilePathSettingsItem(this);
    ui->backupListWidget->setItemDelegate(backupDelegate);
    ui->backupListWidget->setMouseTracking(true);
    connect(backupDelegate, &BackupFilePathSettingsItem::clickDeleteButtonAction, this,
        &VizOzazSystemSetting::clickDeleteButtonActionSlot);
    // The folders are read from the database once. After that, addBackupFolder and
    // clickDeleteButtonActionSlot keep m_backupFolders in step with it.
    UserDbSession::getInstance()->GetBackupFilePathTable(m_backupFolders);
    addBackuplistItem();
}

void VizOzazSystemSetting::loadSettingMenu()
{
    struct Entry
    {
        const char *text;
        const char *icon;
    };
    static const Entry entries[] = {{"传输", "chuanshu"}, {"安全", "anquan"}, {"提醒", "tixing"},
        {"备份", "beifen"}, {"悬浮框", "xuanfu"}};
    ui->settingMenuListWidget->clear();
    for (const Entry &e : entries) {
        DiskNavbarItem nav;
        nav.text = QString::fromUtf8(e.text);
        // The icon names come from the key, with suffix 000 for normal and 001 for selected or
        // hovered. For example, "beifen" gives ":/image/disk/beifen000.png".
        nav.icon = QStringLiteral(":/image/disk/%1000.png").arg(QLatin1String(e.icon));
        nav.selectedIcon = QStringLiteral(":/image/disk/%1001.png").arg(QLatin1String(e.icon));
        nav.key = QLatin1String(e.icon);
        auto *item = new QListWidgetItem(ui->settingMenuListWidget);
        item->setData(Qt::UserRole, QVariant::fromValue(nav));
        item->setData(Qt::DisplayRole, nav.text); // accessible name of the entry
        item->setSizeHint(QSize(130, 44));
    }
    // The entry order must match the stacked widget's pages, because showSection uses the row as
    // the page index.
    ui->settingMenuListWidget->setCurrentRow(0);
}

void VizOzazSystemSetting::setFontSizeAction()
{
    QFont font(QStringLiteral("Microsoft Yahei"));
    font.setPixelSize(14);
    setFont(font);
}

void VizOzazSystemSetting::showSection(int row)
{
    // Rows outside the pages are ignored, such as -1 when there is no current row.
    if (row < 0 || row >= ui->stackedWidget->count())
        return;
    ui->stackedWidget->setCurrentIndex(row);
    // The row is set only when it differs, so a call that came from currentRowChanged does not
    // trigger itself again.
    if (ui->settingMenuListWidget->currentRow() != row)
        ui->settingMenuListWidget->setCurrentRow(row);
}

void VizOzazSystemSetting::ShowTransferList(QListWidgetItem *item)
{
    if (item)
        showSection(ui->settingMenuListWidget->row(item));
}

void VizOzazSystemSetting::loadStoredValues()
{
    // While this is set, isChangedValueAction returns at once. Each setter's change signal
    // therefore never compares half-filled widgets with storage.
    m_loading = true;
    const SettingsValues v = SettingsValues::stored();
    ui->downloadCountComboBox->setCurrentText(v.downloadCount);
    // The hidden combo is filled from its own key. It is not part of SettingsValues, so it never
    // affects the apply button.
    ui->uploadCountComboBox->setCurrentText(Settings::read(SettingsKeys::uploadCount));
    ui->pathLineEdit->setText(v.downloadPath);
    ui->isDownloadPathCheckBox->setChecked(v.useDownloadPath);
    ui->isLockWhitMouseCheckBox->setChecked(v.lockWithMouse);
    ui->noMouseComboBox->setCurrentText(v.lockMinutes);
    ui->isLockWithPCCheckBox->setChecked(v.lockWithDesktop);
    ui->isSoundCheckBox->setChecked(v.sound);
    ui->isHideCheckBox->setChecked(v.showFloatingBall);
    ui->blocksComboBox->setCurrentText(v.blocksInFlight);
    ui->uploadLimitSpinBox->setValue(v.uploadLimitKib.toInt());
    ui->downloadLimitSpinBox->setValue(v.downloadLimitKib.toInt());
    m_soundIndex = v.soundIndex;
    m_soundFile = Settings::soundFile(m_soundIndex.toInt());
    // button() returns null for an unknown id, but stored() has already limited the index to 0..2.
    if (QAbstractButton *button = m_soundGroup->button(m_soundIndex.toInt()))
        button->setChecked(true);
    // The radio buttons are enabled only while sound is on, the same rule that
    // on_isSoundCheckBox_stateChanged keeps.
    for (QAbstractButton *button : m_soundGroup->buttons())
        button->setEnabled(v.sound);
    m_loading = false;
    // One comparison after loading. It normally leaves Apply disabled, since the widgets were just
    // filled from the same values.
    isChangedValueAction();
}

SettingsValues VizOzazSystemSetting::currentValues() const
{
    SettingsValues v;
    v.downloadCount = ui->downloadCountComboBox->currentText();
    v.downloadPath = ui->pathLineEdit->text();
    v.useDownloadPath = ui->isDownloadPathCheckBox->isChecked();
    v.lockWithMouse = ui->isLockWhitMouseCheckBox->isChecked();
    v.lockMinutes = ui->noMouseComboBox->currentText();
    v.lockWithDesktop = ui->isLockWithPCCheckBox->isChecked();
    v.sound = ui->isSoundCheckBox->isChecked();
    // The sound index comes from the member, which buttonGroupWithButtonClicked updates, not from
    // the radio buttons' state.
    v.soundIndex = m_soundIndex;
    v.showFloatingBall = ui->isHideCheckBox->isChecked();
    v.blocksInFlight = ui->blocksComboBox->currentText();
    // The spin values are turned into text so they compare equal to the numbers stored() produces.
    v.uploadLimitKib = QString::number(ui->uploadLimitSpinBox->value());
    v.downloadLimitKib = QString::number(ui->downloadLimitSpinBox->value());
    return v;
}

bool VizOzazSystemSetting::isApplyEnabled() const
{
    return ui->applyPushButton->isEnabled();
}

void VizOzazSystemSetting::setApplyEnabled(bool enabled)
{
    ui->applyPushButton->setEnabled(enabled);
    // The button's look comes from a stylesheet, so the style is swapped together with the enabled
    // state.
    ui->applyPushButton->setStyleSheet(enabled ? kApplyEnabledStyle : kApplyDisabledStyle);
}

void VizOzazSystemSetting::isChangedValueAction()
{
    if (m_loading)
        return;
    // Storage is read on every change, so the comparison is always against the database, including
    // right after an apply.
    setApplyEnabled(currentValues() != SettingsValues::stored());
}

void VizOzazSystemSetting::saveSettingsDataAction()
{
    currentValues().store();
}

void VizOzazSystemSetting::on_applyPushButton_clicked()
{
    // Storing must happen before the signal, because SessionControl's slot reads the new values
    // back from the database.
    setApplyEnabled(false);
    saveSettingsDataAction();
    emit applyButtonClickAction();
}

void VizOzazSystemSetting::on_downloadCountComboBox_currentTextChanged(const QString &)
{
    isChangedValueAction();
}

void VizOzazSystemSetting::on_uploadCountComboBox_currentTextChanged(const QString &)
{
    isChangedValueAction();
}

void VizOzazSystemSetting::on_isDownloadPathCheckBox_stateChanged(int)
{
    isChangedValueAction();
}

void VizOzazSystemSetting::on_isLockWhitMouseCheckBox_stateChanged(int)
{
    isChangedValueAction();
}

void VizOzazSystemSetting::on_isLockWithPCCheckBox_stateChanged(int)
{
    isChangedValueAction();
}

void VizOzazSystemSetting::on_noMouseComboBox_currentTextChanged(const QString &)
{
    isChangedValueAction();
}

void VizOzazSystemSetting::on_isHideCheckBox_stateChanged(int)
{
    isChangedValueAction();
}

void VizOzazSystemSetting::on_isSoundCheckBox_stateChanged(int state)
{
    // Only Qt::Checked enables the radio buttons; any other state disables them.
    for (QAbstractButton *button : m_soundGroup->buttons())
        button->setEnabled(state == Qt::Checked);
    isChangedValueAction();
}

void VizOzazSystemSetting::buttonGroupWithButtonClicked(QAbstractButton *button)
{
    // The index comes from the button's text: a text containing '1' gives 0, one containing '2'
    // gives 1, and anything else, a null button included, gives 2.
    const QString text = button ? button->text() : QString();
    int index = 2;
    if (text.contains(QLatin1Char('1')))
        index = 0;
    else if (text.contains(QLatin1Char('2')))
        index = 1;
    m_soundIndex = QString::number(index);
    m_soundFile = Settings::soundFile(index);
    if (!m_soundPlayer) // looking for an audio output takes a while: only when needed
        m_soundPlayer = std::make_unique<QSoundPlayer>();
    m_soundPlayer->play(m_soundFile);
    isChangedValueAction();
}

QString VizOzazSystemSetting::chooseFolder(const QString &caption, const QString &start)
{
    // Once a hook is set, it answers and no file dialog opens.
    if (folderChooser())
        return folderChooser()(this, caption, start);
    return QFileDialog::getExistingDirectory(this, caption, start, QFileDialog::ShowDirsOnly);
}

void VizOzazSystemSetting::on_pathPushButton_clicked()
{
    const QStringList homes = QStandardPaths::standardLocations(QStandardPaths::HomeLocation);
    // The start is the first home location with a trailing separator, or QDir::homePath() when the
    // list is empty.
    const QString start = (homes.isEmpty() ? QDir::homePath() : homes.first()) + QDir::separator();
    const QString folder = chooseFolder(QStringLiteral("请选择下载存储路径"), start);
    // A cancelled choice returns empty and leaves the shown path unchanged.
    if (!folder.isEmpty())
        ui->pathLineEdit->setText(QDir::toNativeSeparators(folder));
    isChangedValueAction();
}

void VizOzazSystemSetting::chooseBackupFolder()
{
    // "./" is resolved against the process's working directory.
    const QString folder = chooseFolder(QStringLiteral("选择目录"), QStringLiteral("./"));
    // Apply is enabled only when a new folder was really stored, even though the folder is already
    // in the database at that point.
    if (!folder.isEmpty() && addBackupFolder(folder))
        setApplyEnabled(true);
}

bool VizOzazSystemSetting::addBackupFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir())
        return false;
    // Both sides are compared as cleaned paths, so "a/b/" and "a/x/../b" match the same entry.
    const QString path = QDir::cleanPath(info.absoluteFilePath());
    for (const BackupFilePath &known : qAsConst(m_backupFolders)) {
        if (QDir::cleanPath(known.localfilePath) == path)
            return false;
    }
    BackupFilePath record;
    // The format gives a 17-digit timestamp down to the millisecond.
    record.time = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    record.localfilePath = path;
    // If the database refuses the record, the list stays unchanged and false is returned.
    if (!UserDbSession::getInstance()->InsertBackupFilePathTable(record))
        return false;
    m_backupFolders.prepend(record); // newest first, as stored
    addBackuplistItem();
    return true;
}

void VizOzazSystemSetting::addBackuplistItem()
{
    // The list is rebuilt fully from m_backupFolders, so row i always matches m_backupFolders[i],
    // which clickDeleteButtonActionSlot relies on.
    ui->backupListWidget->clear();
    for (const BackupFilePath &path : qAsConst(m_backupFolders)) {
        auto *item = new QListWidgetItem(ui->backupListWidget);
        item->setData(Qt::UserRole, QVariant::fromValue(path));
        item->setData(Qt::AccessibleTextRole, path.localfilePath);
        item->setSizeHint(QSize(0, BackupFilePathSettingsItem::rowHeight));
    }
    ui->backupCountLabel->setText(backupCountText(m_backupFolders.size()));
}

void VizOzazSystemSetting::clickDeleteButtonActionSlot(const QModelIndex &index)
{
    const int row = index.row();
    // A stale or invalid index changes nothing.
    if (row < 0 || row >= m_backupFolders.size())
        return;
    if (!UserDbSession::getInstance()->DeleteOneBackupFilePathData(m_backupFolders.at(row)))
        return; // still stored: keep showing it
    m_backupFolders.removeAt(row);
    // takeItem removes the row without rebuilding the list, and delete frees the item it hands
    // back.
    delete ui->backupListWidget->takeItem(row);
    ui->backupCountLabel->setText(backupCountText(m_backupFolders.size()));
}

bool VizOzazSystemSetting::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->addBackupButton) {
        if (event->type() == QEvent::Enter)
            ui->addBackupButton->setIcon(QIcon(QStringLiteral(":/image/disk/jiahao001.png")));
        else if (event->type() == QEvent::Leave)
            ui->addBackupButton->setIcon(QIcon(QStringLiteral(":/image/disk/jiahao000.png")));
    } else if (watched == ui->backupListWidget && event->type() == QEvent::KeyPress) {
        // The keyboard's way to the row's delete button.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete
            && ui->backupListWidget->currentIndex().isValid()) {
            clickDeleteButtonActionSlot(ui->backupListWidget->currentIndex());
            // Consuming the key keeps the list from handling Delete as well.
            return true;
        }
    }
    // Every other event continues to the base class.
    return QDialog::eventFilter(watched, event);
}
