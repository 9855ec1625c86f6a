// Placeholders of the file operations until they are built; this file is
// replaced by fileoperations.cpp.
#include "vizozazform.h"
#include "ui_vizozazform.h"

#include <QMouseEvent>

void vizOzazForm::initMenu()
{
}

void vizOzazForm::mouseButtonClickItemSlot(QEvent *event, const QModelIndex &index)
{
    // A left press on an entry selects it alone.
    if (event && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        selectOnlyItem(ui->fileview->item(index.row()));
}

void vizOzazForm::onFileNameEditTextChanged(const QString &text)
{
    Q_UNUSED(text)
}

void vizOzazForm::textEditFinshe(const QString &text)
{
    Q_UNUSED(text)
}

void vizOzazForm::deleteButtonActionSlot()
{
}
