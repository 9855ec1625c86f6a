// What the space display shows for a capacity reply: "used/total" and the
// percentage used. Needs no widget.
#pragma once

#include <QString>
#include <QVariantMap>

struct SpaceDisplay
{
    QString text; // "<used>/<total>" as readable sizes
    int percent = 0; // 0 when the total is 0 or missing
};

// Reads "raiUsedCy", "raiInitCy" and "raiApprovedCy" (each 0 when missing or
// not a number) as exact 64-bit byte counts; the total is raiInitCy +
// raiApprovedCy.
SpaceDisplay spaceDisplay(const QVariantMap &capacity);

// A byte count sent as a number or as decimal text; 0 when missing, negative
// or not a number.
quint64 byteCountValue(const QVariant &value);

// After something that changes the used space (a finished upload, a delete,
// a restore, a purge) the space display is refreshed at once and then at
// most once every spaceRefreshIntervalMs however many ask.
constexpr int spaceRefreshIntervalMs = 3000;
