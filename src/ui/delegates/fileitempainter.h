// Painting of one entry of the file list, in list and in grid style. The
// delegate decides the state; these only draw.
#pragma once

#include "app/records.h"

#include <QRect>

class QPainter;

namespace FileItemPainter {

struct ListRowState
{
    bool hovered = false;
    bool pressingCheck = false; // the pointer is on the check box
};

void paintListRow(QPainter *painter, const QRect &item, const Diskfileinformation &entry,
    const ListRowState &state);
void paintGridCell(
    QPainter *painter, const QRect &item, const Diskfileinformation &entry, bool hovered);

} // namespace FileItemPainter
