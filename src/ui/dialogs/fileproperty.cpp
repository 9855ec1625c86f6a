/*
 * Builds the properties dialog of a drive entry. setFileInformation() asks the server client for
 * the entry's full properties and keeps them in m_entry. It then shows the icon and name and fills
 * the list with one row per line from fileops::propertyLines. FilePropertyItem paints each row as
 * a label followed by a middle-elided value. The name label is elided again whenever it is
 * resized. A process-wide hook can replace exec() so that tests run without a modal loop.
 */
#include "fileproperty.h"

#include "ui_fileproperty.h"
#include "windowdragger.h"

#include "api/vizozazsession.h"
#include "app/localnames.h"
#include "rules/fileopslogic.h"
#include "services/uipixmap.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int kLineHeight = 34;
constexpr int kLabelWidth = 84;

// A function-local static, so one hook is shared by every FileProperty and is built on first use.
FileProperty::ExecHook &execHook()
{
    static FileProperty::ExecHook hook;
    return hook;
}

QFont lineFont()
{
    QFont font(QStringLiteral("Microsoft Yahei"));
    font.setPixelSize(14);
    return font;
}

} // namespace

void FilePropertyItem::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!index.isValid())
        return;
    const auto line = index.data(Qt::UserRole).value<FilePropertyInformation>();
    painter->save();
    painter->setFont(lineFont());
    const QRect rect = option.rect.adjusted(16, 0, -16, 0);
    const QRect labelRect(rect.left(), rect.top(), kLabelWidth, rect.height());
    // The value column takes what is left after the 84 px label. Long values are elided in the
    // middle so that both ends stay readable.
    const QRect valueRect(labelRect.right() + 1, rect.top(), rect.width() - kLabelWidth,
        rect.height());
    painter->setPen(QColor(120, 128, 138));
    painter->drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter, line.label);
    painter->setPen(QColor(26, 39, 52));
    const QString value
        = QFontMetrics(painter->font()).elidedText(line.value, Qt::ElideMiddle, valueRect.width());
    painter->drawText(valueRect, Qt::AlignLeft | Qt::AlignVCenter, value);
    painter->restore();
}

QSize FilePropertyItem::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Q_UNUSED(index)
    return QSize(option.rect.width(), kLineHeight);
}

void FileProperty::setExecHook(ExecHook hook)
{
    execHook() = std::move(hook);
}

FileProperty::FileProperty(QWidget *parent, vizOzazServerApitool *api)
    : QDialog(parent)
    , ui(new Ui::FileProperty)
    , m_api(api ? api : vizozazsession::getInstance())
{
    ui->setupUi(this);
    WindowDragger::install(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Dialog);
    ui->propertyListWidget->setItemDelegate(new FilePropertyItem(ui->propertyListWidget));
    ui->fileNameLabel->installEventFilter(this);
}

FileProperty::~FileProperty()
{
    delete ui;
}

int FileProperty::exec()
{
    if (execHook()) {
        // The result reads Rejected while the hook runs; the hook's return value then becomes the
        // result.
        setResult(Rejected);
        const int result = execHook()(this);
        setResult(result);
        return result;
    }
    return QDialog::exec();
}

void FileProperty::setFileInformation(const Diskfileinformation &entry)
{
    m_entry = m_api->getFileOrDirProperty(entry);
    ui->iconLabel->setPixmap(uiPixmap(m_entry.smallIcon));
    showName();
    ui->propertyListWidget->clear();
    for (const FilePropertyInformation &line : fileops::propertyLines(m_entry)) {
        // The display text joins label and value, and shownLines() returns it; the delegate paints
        // from the stored record instead.
        auto *item = new QListWidgetItem(line.label + line.value);
        item->setData(Qt::UserRole, QVariant::fromValue(line));
        item->setToolTip(line.value);
        // Enabled only, so rows can be neither selected nor edited.
        item->setFlags(Qt::ItemIsEnabled);
        ui->propertyListWidget->addItem(item);
    }
}

QStringList FileProperty::shownLines() const
{
    QStringList lines;
    for (int row = 0; row < ui->propertyListWidget->count(); ++row)
        lines << ui->propertyListWidget->item(row)->text();
    return lines;
}

QString FileProperty::shownName() const
{
    // The tooltip holds the full name, while the label text may be elided.
    return ui->fileNameLabel->toolTip();
}

void FileProperty::showName()
{
    const QFontMetrics metrics(ui->fileNameLabel->font());
    const QString name = LocalNames::shownName(m_entry.fileName);
    ui->fileNameLabel->setText(
        metrics.elidedText(name, Qt::ElideMiddle, qMax(40, ui->fileNameLabel->width())));
    ui->fileNameLabel->setToolTip(name);
    ui->fileNameLabel->setAccessibleName(name);
}

bool FileProperty::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->fileNameLabel && event->type() == QEvent::Resize)
        showName();
    return QDialog::eventFilter(watched, event);
}

void FileProperty::on_closeButton_clicked()
{
    reject();
}
