// Accepts local files and folders dragged from the file manager onto a
// widget and reports their paths. Only drops of local files are accepted,
// and only while the acceptor says the widget can take them (the folder
// shown can receive uploads).
//
// Item views switch their own drop acceptance on and off with their
// movement mode, so the filter sits on the view's parent, which receives
// the drags the view does not take, and only accepts those over the view.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class QMimeData;

class FileDropFilter : public QObject
{
    Q_OBJECT
public:
    explicit FileDropFilter(QObject *parent = nullptr);

    // Installs the filter on `target`'s parent widget and lets it take drops.
    void watch(QWidget *target);
    void setAcceptor(const std::function<bool()> &acceptor) { m_acceptor = acceptor; }

    // The local paths a drag carries; empty when it carries anything else.
    static QStringList localPaths(const QMimeData *mime);

signals:
    void filesDropped(const QStringList &paths);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool accepts(const QMimeData *mime, const QPoint &pos) const;

    std::function<bool()> m_acceptor;
    QPointer<QWidget> m_target;
};
