// The pager under the file list: numbered page buttons with gaps for long
// runs, a back and a go button. Clicking a page emits selectPageNumber().
#pragma once

#include <QWidget>

class QListWidget;
class QListWidgetItem;
class QPushButton;

class pageselecttabbar : public QWidget
{
    Q_OBJECT

public:
    explicit pageselecttabbar(QWidget *parent = nullptr);

    // Sets the page count, makes page 1 current and lays the buttons out.
    void setTotalPageCount(int total);
    // Makes `page` current without emitting selectPageNumber().
    void setCurrentPage(int page);

    int totalPageCount() const { return totalCount; }
    int currentPage() const { return currentIndex; }

    // The parts, for the window's style sheet and for tests.
    QListWidget *pageList() const { return pages; }
    QPushButton *backButton() const { return back; }
    QPushButton *goButton() const { return go; }

signals:
    void selectPageNumber(int page);

private slots:
    void pageItemClicked(QListWidgetItem *item);
    void backClicked();
    void goClicked();

private:
    void layoutPages();
    void moveTo(int page);

    int totalCount = 0; // page count
    int currentIndex = 1; // current page, 1-based
    QListWidget *pages = nullptr;
    QPushButton *back = nullptr;
    QPushButton *go = nullptr;
};
