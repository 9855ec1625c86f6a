// Turns the two shapes of server object (a file, a directory) into records.
// Shared by the listings, the file operations and the transfer workers.
#pragma once

#include "app/records.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// A file object ("rfiFileName", "rfiFileType", "rfiFileSize", ...). The
// category listing carries no directory path, so it passes readAbsPath false.
Diskfileinformation fileEntryFromJson(const QJsonObject &object, bool readAbsPath = true);

// A directory object ("radDirName", "radSpecialType", ...). The special
// top-level directory "我的资源" gets the apps icon.
Diskfileinformation dirEntryFromJson(const QJsonObject &object);

// A byte count as decimal text, read as a 64-bit integer: a number or a
// decimal string. Anything negative, non-integral or not a number gives "0".
QString fileSizeText(const QJsonValue &value);

// A value the server sends as text that holds an integer ("radSpecialType",
// "containDirs"); a JSON number is accepted as well. 0 when not a number.
int intFromText(const QJsonValue &value);
