// A logged-in main window against the in-process drive server, for the
// interface tests of every part of the window.
//
//     MainWindowFixture fx;                       // HOME in a temporary folder,
//     QVERIFY2(fx.isReady(), qPrintable(fx.errorString()));   // server running
//     // (resources registered, "Microsoft Yahei" mapped as at start-up)
//     QString folder = fx.server().createFolder(QString(), QStringLiteral("资料"));
//     vizOzazForm *w = fx.openWindow();           // logs in alice / secret, builds the window
//     QVERIFY(w);
//     MainWindowProbe probe(w);                   // the window's state, for checks
//     QCOMPARE(probe.entryNames(), QStringList{QStringLiteral("资料")});
//     fx.server().clearRequests(); ... what crossed the wire: fx.server().requests("/...")
//
// Prompt boxes never show: every question is answered by `answer` (default
// 0, closed) and recorded in `questions`. Create one fixture per test
// binary (initTestCase) or per test; the window is deleted with the fixture
// or by closeWindow().
#pragma once

#include "devserverfixture.h"

#include "api/vizozazsession.h"
#include "app/deployment.h"
#include "dialogs/promptbox.h"
#include "filepage/filepage.h"
#include "mainwindow/vizozazform.h"
#include "session/sessioncontrol.h"
#include "startup.h"
#include "transfers/transferpage.h"
#include "uiresources.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>

// Read access to the state of the window and of the parts that own it (the
// file page, the transfer page, the session object), for checks. Add
// accessors for your own members under your concern's marker.
class MainWindowProbe
{
public:
    explicit MainWindowProbe(vizOzazForm *window)
        : w(window)
    { }

    // A widget of the window by object name ("fileview", "loadFileLabel").
    template<class T = QWidget>
    T *child(const char *objectName) const
    {
        return w->findChild<T *>(QString::fromLatin1(objectName));
    }
    QListWidget *fileview() const { return child<QListWidget>("fileview"); }

    // -- browsing --
    int currentPage() const { return w->files->currentPage; }
    int totalPages() const { return w->files->totalPages; }
    int listTotalCount() const { return w->files->listTotalCount; }
    bool isRecycleView() const { return w->files->isRecycleView; }
    bool isSearchMode() const { return w->files->isSearchMode; }
    bool isCategoryView() const { return w->files->isCategoryView; }
    bool allSelected() const { return w->files->allSelected; }
    bool listingFailed() const { return w->files->listingFailed; }
    int listStyle() const { return w->files->listStyle; }
    int resizeEdge() const { return w->resizeEdge; }
    void setEditMode(int mode) const { w->files->editMode = mode; }
    QString currentType() const { return w->files->currentNavItem.key; }
    QString searchKeyword() const { return w->files->searchKeyword; }
    Diskfileinformation currentDir() const { return w->files->currentDir; }
    QList<Diskfileinformation> currentFileList() const { return w->files->currentFileList; }
    QList<Diskfileinformation> selectedFileList() const { return w->files->selectedFileList; }
    QList<Diskfileinformation> pathList() const { return w->files->pathList; }
    QWidget *emptyHint() const { return w->files->emptyHintWidget; }
    QString emptyHintText() const
    {
        return w->files->emptyHintButton ? w->files->emptyHintButton->text() : QString();
    }
    QPushButton *retryButton() const { return w->files->listRetryButton; }
    QLabel *sortArrow() const { return w->files->sortArrowLabel; }
    pageselecttabbar *pager() const { return w->files->pageBar; }

    // Names of the entries of fileview, in view order.
    QStringList entryNames() const
    {
        QStringList names;
        for (int row = 0; row < fileview()->count(); ++row)
            names << fileview()->item(row)->text();
        return names;
    }
    // Texts of the visible crumbs ("..." for the collapsed one).
    QStringList crumbTexts() const
    {
        QStringList texts;
        for (const Diskfileinformation &crumb : w->files->pathList) {
            if (!crumb.crumbText.isEmpty())
                texts << crumb.crumbText;
            else if (crumb.crumbVisible)
                texts << crumb.fileName;
        }
        return texts;
    }

    // Shows the recycle bin as its button does (the button belongs to the
    // file operations).
    void showRecycleBin() const
    {
        w->files->isRecycleView = true;
        w->files->isSearchMode = false;
        w->files->currentNavItem = DiskNavbarItem();
        w->files->currentNavItem.key = QStringLiteral("huishouzhan");
        w->files->currentDir = Diskfileinformation();
        w->files->refreshCurrentPageFileListAction(1);
        w->files->changeRecycleButtons();
    }
    // A folder record as the list carries it.
    static Diskfileinformation folder(const QString &uuid, const QString &name)
    {
        Diskfileinformation record;
        record.uuid = uuid;
        record.fileName = name;
        record.isDirectory = 1;
        return record;
    }

    // -- file operations --

    // -- transfers --

    // -- tray, lock, exit, settings, backup, floating ball --
    bool isLocked() const { return w->session->isLocked == 1; }
    bool hideOnClose() const { return w->session->hideOnClose; }
    FloatWidget *floatWidget() const { return w->session->floatWidget; }
    QTimer *backupTimer() const { return w->session->backupTimer; }
    vizOzazBackupSynchronTool *backupTool() const { return w->session->backupTool; }
    int backupFinishedCount() const { return w->session->backupFinishedCount; }
    loadfilethreadpool *scheduler() const { return w->transfers->loadFilePool; }

private:
    vizOzazForm *w;
};

class MainWindowFixture
{
public:
    explicit MainWindowFixture(const DevServerFixture::Options &options = DevServerFixture::Options())
        : m_oldHome(qgetenv("HOME"))
        , m_oldServer(Deployment::serverAddress())
    {
        initUiResources();
        installFontSubstitutions();
        QStandardPaths::setTestModeEnabled(true);
        qputenv("HOME", QFile::encodeName(m_home.path()));
        m_server = std::make_unique<DevServerFixture>(options);
        if (m_server->isRunning())
            Deployment::setServerAddress(m_server->serverAddress());
        promptbox::setAnswerHook([this](const QString &text, int kind) {
            Q_UNUSED(kind)
            questions << text;
            return answer;
        });
    }
    ~MainWindowFixture()
    {
        closeWindow();
        promptbox::setAnswerHook({});
        Deployment::setServerAddress(m_oldServer);
        qputenv("HOME", m_oldHome);
    }
    MainWindowFixture(const MainWindowFixture &) = delete;
    MainWindowFixture &operator=(const MainWindowFixture &) = delete;

    bool isReady() const { return m_home.isValid() && m_server->isRunning(); }
    QString errorString() const { return m_server->errorString(); }
    DevServerFixture &server() { return *m_server; }
    QString home() const { return m_home.path(); }

    // Logs in (the first account by default) and builds the window, not
    // shown; null when the login fails. A window of an earlier call is
    // deleted first.
    vizOzazForm *openWindow(const QString &account = QStringLiteral("alice"),
        const QString &password = QStringLiteral("secret"))
    {
        closeWindow();
        if (!vizozazsession::getInstance()->login(account, password, 0))
            return nullptr;
        m_window = std::make_unique<vizOzazForm>();
        return m_window.get();
    }
    vizOzazForm *window() const { return m_window.get(); }
    void closeWindow() { m_window.reset(); }

    // Prompt boxes: the answer every box gets, and the texts asked so far.
    int answer = 0;
    QStringList questions;

private:
    QTemporaryDir m_home;
    QByteArray m_oldHome;
    QString m_oldServer;
    std::unique_ptr<DevServerFixture> m_server;
    std::unique_ptr<vizOzazForm> m_window;
};
