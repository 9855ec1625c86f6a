// The settings dialog: five sections (transfers, security, reminders, backup,
// floating ball). Values are stored only by "应用"; backup folders are stored
// as soon as they are added or deleted.
#pragma once

#include "app/records.h"
#include "settings/settingsvalues.h"

#include <QDialog>
#include <QList>
#include <QModelIndex>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class VizOzazSystemSetting;
}
class QAbstractButton;
class QButtonGroup;
class QListWidgetItem;
class SoundPlayer;

class VizOzazSystemSetting : public QDialog
{
    Q_OBJECT
public:
    // Asks for a folder (caption, start directory); tests replace it so no
    // dialog opens. An empty function restores QFileDialog.
    using FolderChooser = std::function<QString(QWidget *parent, const QString &caption,
        const QString &start)>;
    static void setFolderChooser(FolderChooser chooser);

    explicit VizOzazSystemSetting(QWidget *parent = nullptr);
    ~VizOzazSystemSetting() override;

    void initparameter();
    void loadSettingMenu();
    void setFontSizeAction();

    // The values the widgets show, as they would be stored.
    SettingsValues currentValues() const;
    bool isApplyEnabled() const;
    QList<BackupFilePath> backupFolders() const { return m_backupFolders; }
    // Adds a local folder to the backup list and stores it at once; false
    // when it is not an existing folder or is already listed.
    bool addBackupFolder(const QString &folder);
    void showSection(int row);
    // Replaces how the sound preview is played (takes ownership).
    void setSoundPlayer(std::unique_ptr<SoundPlayer> player);

signals:
    void applyButtonClickAction();

public slots:
    void isChangedValueAction();
    void saveSettingsDataAction();
    void addBackuplistItem();
    void clickDeleteButtonActionSlot(const QModelIndex &index);
    void ShowTransferList(QListWidgetItem *item);
    void buttonGroupWithButtonClicked(QAbstractButton *button);

private slots:
    void on_downloadCountComboBox_currentTextChanged(const QString &text);
    void on_uploadCountComboBox_currentTextChanged(const QString &text);
    void on_isDownloadPathCheckBox_stateChanged(int state);
    void on_isLockWhitMouseCheckBox_stateChanged(int state);
    void on_isLockWithPCCheckBox_stateChanged(int state);
    void on_noMouseComboBox_currentTextChanged(const QString &text);
    void on_isHideCheckBox_stateChanged(int state);
    void on_isSoundCheckBox_stateChanged(int state);
    void on_pathPushButton_clicked();
    void on_applyPushButton_clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void loadStoredValues();
    void chooseBackupFolder();
    void setApplyEnabled(bool enabled);
    QString chooseFolder(const QString &caption, const QString &start);

    Ui::VizOzazSystemSetting *ui;
    QButtonGroup *m_soundGroup = nullptr;
    std::unique_ptr<SoundPlayer> m_soundPlayer;
    QString m_soundFile;
    QString m_soundIndex = QStringLiteral("0");
    QList<BackupFilePath> m_backupFolders;
    bool m_loading = false; // widgets being filled from the stored values
};
