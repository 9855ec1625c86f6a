// The client's one main window: the frame around the two pages. The window
// keeps the title bar (page buttons, user name and picture, settings, minimise,
// maximise, close), moving and resizing the frameless window, its shadow, the
// switch between the pages, the user and settings menus, and the wiring
// between its parts:
//   FilePage        filepage/      the file list, breadcrumb, pager, search,
//                                  recycle bin and the file operations
//   TransferPage    transfers/     the transfer lists, rows, badge and popup
//   SessionControl  session/       tray, lock, exit, change of account,
//                                  backup, floating ball, settings dialog
// The pages are promoted widgets of the form; each takes its widgets from the
// form and talks to the other through the window's wiring only.
#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QString>

namespace Ui {
class vizOzazForm;
}

class FilePage;
class QCloseEvent;
class QEvent;
class QMouseEvent;
class SessionControl;
class TransferPage;
class WebViewLauncher;
class custommenu;

class vizOzazForm : public QMainWindow
{
    Q_OBJECT
    // Test access to the window's state (tests/ui/mainwindowfixture.h).
    friend class MainWindowProbe;

public:
    explicit vizOzazForm(QWidget *parent = nullptr);
    ~vizOzazForm() override;

    FilePage *filePage() const;
    TransferPage *transferPage() const;
    SessionControl *sessionControl() const;

    // Runs the prompt box modally and returns its result: 2 for the second
    // (confirming) button, 1 the first, 3 the third, 0 closed. Kinds: 0
    // question, 1 information, 2 success, 3 error. Empty texts hide buttons.
    int showPromptBoxWith(const QString &text, int kind, const QString &button1,
        const QString &button2, const QString &button3);

    // Index of a page of stackedWidget.
    int filePageIndex() const;
    int transferPageIndex() const;

public slots:
    // The page switch (pages.cpp): the title bar's page buttons, and the
    // full reset after a change of account.
    void chargepage(int index);
    void buttonClick();
    void refreshData();
    // The user's name and picture in the title bar.
    void refreshUserInformation();
    // The user menu under the user picture or name, at `globalPos` (menus.cpp).
    void popupUserMenu(const QPoint &globalPos);
    void menuItemClickAction(QString title);
    void settingMenuItemClick(QString title);

protected:
    // The frame (frame.cpp): presses on the title bar's buttons, moving and
    // resizing with the left mouse button.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // The close button and minimising (menus.cpp).
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private slots:
    void on_SystemMini_clicked();
    void on_SystemMaxi_clicked();
    void on_SystemSetting_clicked();
    void on_SystemClose_clicked();

private:
    void initparameter();
    void applyFonts();
    // Frameless window: classifies the cursor and sets resizeEdge (frame.cpp).
    int region(const QPoint &globalPos);
    void resizeToCursor(const QPoint &globalPos);
    // The window system's own move or resize for the press in progress.
    bool handToWindowSystem();

    Ui::vizOzazForm *ui = nullptr;
    FilePage *files = nullptr; // the form's file page
    TransferPage *transfers = nullptr; // the form's transfer page
    SessionControl *session = nullptr; // child
    QObject *lastPageButton = nullptr; // filebtn or tranferbtn, pressed last
    bool leftButtonDown = false;
    int resizeEdge = 8; // 0 top 1 bottom 2 left 3 right 4-7 corners 8 none
    QPoint dragOffset;
    custommenu *settingsMenu = nullptr; // child
    custommenu *userMenu = nullptr; // child
    WebViewLauncher *versionHelper = nullptr; // the version history's process
};
