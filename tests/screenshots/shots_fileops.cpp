// File operations: a context menu over the list, the properties dialog, the
// password check before permanent deletion and a preview.
#include "shots.h"

#include "dialogs/fileproperty.h"
#include "previewfile.h"
#include "dialogs/securityverification.h"
#include "mainwindow/vizozazform.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWebEngineView>

namespace {

// Looks the list up by object name anywhere under the window, so it is found however deeply the
// form nests it; findChild gives null when no child has that name.
QListWidget *fileview(vizOzazForm *window)
{
    return window->findChild<QListWidget *>(QStringLiteral("fileview"));
}

// A logged-in window on the root; null when the login fails.
vizOzazForm *openWindow(ShotContext &context)
{
    // Logging in comes first, so a refused login returns null before any window exists and the
    // runner skips the shot.
    if (!context.login())
        return nullptr;
    auto *window = new vizOzazForm;
    window->resize(1200, 760);
    window->show();
    // Waits up to ten seconds for the root listing to fill. The result is ignored, so a slow
    // server still yields a window, possibly with an empty list.
    context.waitUntil([&] { return fileview(window)->count() > 0; }, 10000);
    return window;
}

// The record of an entry of the window's root listing.
Diskfileinformation rootEntry(ShotContext &context, const QString &name)
{
    // A whole logged-in window is opened only to read one stored record, then deleted; the record
    // returned is a copy that outlives the window.
    vizOzazForm *window = openWindow(context);
    Diskfileinformation record;
    // On a failed login the record stays default-built, and callers skip the shot when its uuid is
    // empty.
    if (!window)
        return record;
    const QList<QListWidgetItem *> found = fileview(window)->findItems(name, Qt::MatchExactly);
    // Matching is on the exact item text; with duplicates only the first item is used, and no
    // match leaves the default record.
    if (!found.isEmpty())
        record = found.first()->data(Qt::UserRole).value<Diskfileinformation>();
    delete window;
    return record;
}

} // namespace

VZ_SHOT(fileops_context_menu, "fileops-context-menu")
{
    vizOzazForm *window = openWindow(context);
    if (!window)
        return nullptr;
    QListWidget *view = fileview(window);
    const QList<QListWidgetItem *> found
        = view->findItems(QStringLiteral("资料.zip"), Qt::MatchExactly);
    // Without the entry there is nothing to right-click, so the window is deleted here: the runner
    // deletes only widgets it gets back.
    if (found.isEmpty()) {
        delete window;
        return nullptr;
    }
    // A right press on the entry, as the mouse gives it.
    const QRect row = view->visualItemRect(found.first());
    // The press point is 200 pixels in from the row's left edge and at its vertical centre, so it
    // lands inside the row; a row spanning y 40 to 70 gives (200, 55).
    const QPoint at(row.left() + 200, row.center().y());
    // Item views take mouse input on their viewport, so the events go there; the global position
    // comes from mapToGlobal so a menu opened at the cursor appears at this spot.
    QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at),
        Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at),
        Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &release);

    QMenu *menu = nullptr;
    // Polls for up to three seconds for a visible QMenu child named fileMenu; if several match,
    // the last one found wins.
    context.waitUntil([&] {
        for (QMenu *candidate : window->findChildren<QMenu *>()) {
            if (candidate->isVisible() && candidate->objectName() == QLatin1String("fileMenu"))
                menu = candidate;
        }
        return menu != nullptr;
    }, 3000);
    // A condition that is never true just processes events for 300 ms so the menu finishes
    // painting; the false result is ignored.
    context.waitUntil([] { return false; }, 300);

    // The menu is a window of its own: draw it where the press was.
    QPixmap shot = window->grab();
    if (menu) {
        QPainter painter(&shot);
        // The press point is mapped from viewport to window coordinates and nudged 2 px right and
        // down: a viewport at (250, 120) in the window and a press at (200, 55) put the menu at
        // (452, 177).
        painter.drawPixmap(view->viewport()->mapTo(window, at) + QPoint(2, 2), menu->grab());
        menu->hide();
    }
    // Only the pixmap is needed from the window; the runner grabs the returned label, which is
    // sized to the composed image.
    delete window;
    auto *label = new QLabel;
    label->setPixmap(shot);
    label->resize(shot.size());
    return label;
}

VZ_SHOT(fileops_properties, "fileops-properties")
{
    const Diskfileinformation record = rootEntry(context, QStringLiteral("会议纪要.docx"));
    if (record.uuid.isEmpty())
        return nullptr;
    auto *dialog = new FileProperty;
    Diskfileinformation shown = record;
    // Only the copy shown gets the location text; the record read from the listing is left
    // unchanged.
    shown.localDir = QStringLiteral("我的空间");
    dialog->setFileInformation(shown);
    return dialog;
}

VZ_SHOT(fileops_password, "fileops-password")
{
    if (!context.login())
        return nullptr;
    auto *dialog = new SecurityVerification;
    dialog->show();
    dialog->findChild<QLineEdit *>(QStringLiteral("passwordLineEdit"))
        ->setText(QStringLiteral("abc123"));
    dialog->findChild<QPushButton *>(QStringLiteral("confirmButton"))->click();
    return dialog;
}

VZ_SHOT(fileops_preview, "fileops-preview")
{
    const Diskfileinformation record = rootEntry(context, QStringLiteral("工作计划.txt"));
    if (record.uuid.isEmpty())
        return nullptr;
    auto *window = new PreviewFile;
    window->resize(900, 600);
    window->show();
    bool loaded = false;
    // Connected before the load starts so an early loadFinished is not missed; the flag is set
    // only when ok is true.
    const QMetaObject::Connection watch = QObject::connect(window->webView(),
        &QWebEngineView::loadFinished, [&loaded](bool ok) { loaded = ok; });
    const bool started = window->previewFileWithUrl(record);
    if (started)
        context.waitUntil([&] { return loaded; }, 20000);
    // Disconnected before returning because the lambda holds a reference to the local flag, which
    // goes out of scope.
    QObject::disconnect(watch);
    if (!started) {
        delete window;
        return nullptr;
    }
    context.waitUntil([] { return false; }, 800);
    return window;
}
