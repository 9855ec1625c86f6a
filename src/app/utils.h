// Small free functions shared by start-up, the transfer engine and the views.
#pragma once

#include <QFont>
#include <QString>

// Full path of the login flags file: ~/library/VizOzaz/sysset.ini.
QString getSettingsInfoPath();

// The data root ~/library/VizOzaz (not created here).
QString getDataRootPath();

// Decodes percent escapes ('+' stays '+') and cuts the result at a decoded NUL.
QString urldecode(const QString &text);

// MD5 of the UTF-8 text as 32 lower-case hex digits; empty text gives empty.
QString getMD5Encode(const QString &text);

// Removes a directory and everything in it; a symbolic link there is removed
// itself, never followed. Silently does nothing otherwise.
void deleteDirWithPath(const QString &path);

// The text elided at the right to fit `width` pixels in `font`.
QString getFontSize(const QString &text, const QFont &font, int width);

// Size text of the transfer lists: "1.51K", "1023B", "1M". The digits after
// the point are the leading digits of the remainder in the smaller unit.
QString readableFilesize(quint64 size);

// File category code: 0 document, 1 picture, 2 archive, 3 video, -1 other.
int getfiletype(const QString &text);
