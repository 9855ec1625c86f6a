/*
 * Filters drag events on a target widget's parent and accepts only drags that carry nothing but
 * local files, land over the visible target and pass the optional acceptor. On a valid drop it
 * takes a copy action and emits filesDropped() with the paths once the drop has ended. watch()
 * must run before any drag is handled, and the target needs a parent widget.
 */
#include "filedropfilter.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

FileDropFilter::FileDropFilter(QObject *parent)
    : QObject(parent)
{ }

void FileDropFilter::watch(QWidget *target)
{
    m_target = target;
    // A target without a parent gets no filter, so it never receives file drops.
    if (QWidget *area = target->parentWidget()) {
        area->setAcceptDrops(true);
        area->installEventFilter(this);
    }
}

QStringList FileDropFilter::localPaths(const QMimeData *mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl &url : mime->urls()) {
        // A single non-local URL rejects the whole drag, not just that entry.
        if (!url.isLocalFile())
            return {};
        paths << url.toLocalFile();
    }
    return paths;
}

bool FileDropFilter::accepts(const QMimeData *mime, const QPoint &pos) const
{
    // `pos` is in the parent's coordinates, where the target has its geometry.
    return m_target && !m_target->isHidden() && m_target->geometry().contains(pos)
        && (!m_acceptor || m_acceptor()) && !localPaths(mime).isEmpty();
}

bool FileDropFilter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (accepts(drag->mimeData(), drag->pos())) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        // Every drag enter and move is consumed, accepted or not, so the parent's own drag
        // handling never sees them.
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (!accepts(drop->mimeData(), drop->pos())) {
            drop->ignore();
            return true;
        }
        const QStringList paths = localPaths(drop->mimeData());
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // After the drop has ended: the upload may ask questions.
        QMetaObject::invokeMethod(
            this, [this, paths] { emit filesDropped(paths); }, Qt::QueuedConnection);
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}
