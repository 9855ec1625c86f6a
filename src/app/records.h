// Plain value records that travel between the server client, the transfer
// engine, the local store and the views. All are copyable, default
// constructible and registered meta types, so they can ride inside QVariant
// item data and as arguments of queued signals between threads.
#pragma once

#include <QMetaType>
#include <QString>

// One file or directory on the server; also a breadcrumb crumb and the result
// of a properties request.
class Diskfileinformation
{
public:
    QString fileName; // display name: name + type for files, dir name for dirs
    QString baseName; // name without the type
    QString fileSize; // bytes as decimal text; empty for directories
    QString showSize; // readable size
    QString localDir; // local download folder; server location in properties
    QString md5; // content MD5, lower-case hex
    QString uuid; // server id
    QString parentUuid; // server folder holding the entry
    QString fileType; // extension text as sent by the server
    int isDirectory = 0; // 0 file, 1 directory
    QString smallIcon = QStringLiteral("");
    QString largeIcon = QStringLiteral("");
    QString lastUpdateTime = QStringLiteral("");
    QString relativePath = QStringLiteral(""); // below a folder being downloaded
    QString absPath = QStringLiteral(""); // absolute server path of the directory
    bool checked = false;
    int isRecycled = 0;
    int animX = 0;
    int animY = 0;
    bool copy = true;
    int specialType = 0; // 1 marks the special top-level directories
    QString crumbKey;
    QString crumbText = QStringLiteral("");
    int crumbWidth = 0;
    int crumbHeight = 0;
    bool isSearchResult = false;
    bool isRootCrumb = false;
    bool crumbVisible = true;
    quint8 downloadHover = 0; // 0 none, 1 download button, 2 delete button
    int containDirs = 0;
    int containFiles = 0;
    int totalCount = 0; // total entries of the listing that produced this one
    int inBlankArea = 0;
};

// One transfer (upload or download); one row of the "loadfile" table.
class Diskloadingfileinformation
{
public:
    QString filename = QStringLiteral("");
    QString filelocalpath = QStringLiteral("");
    QString filelocaldirpath = QStringLiteral("");
    QString fileserverpath = QStringLiteral("");
    QString filesize = QStringLiteral("");
    QString loadedsize = QStringLiteral("");
    QString speed = QStringLiteral(""); // not stored
    QString filetime
        = QStringLiteral(""); // remaining time while running; finish time (epoch s) when done
    QString fileuuid = QStringLiteral("");
    QString filetypeimage = QStringLiteral("");
    QString showsize = QStringLiteral("");
    QString loadedshowsize = QStringLiteral("");
    QString md5 = QStringLiteral("");
    QString touuid;
    int nstatus = 0; // stored in the "failure" column
    qint8 progress = 0;
    qint8 loadtype = 0; // task state code
    qint8 filetype = 0; // file category code
    quint8 hoverButton = 0; // not stored
};

// One line of the floating transfer popup.
class FloatLoadFileInformation
{
public:
    QString fileuuid;
    QString filename;
    QString detail; // left null by its producers
    QString filetypeimage;
    qint8 progress = 0;
    qint8 loadtype = 0;
    qint8 filetype = 0;
};

// One saved account; a row of the "users" table.
class diskuserinformation
{
public:
    QString id;
    QString code;
    QString name;
    QString password;
    QString phone;
    int sex = 0;
    int autologin = 0;
    int isremember = 0;
};

// One backed-up local folder; rows of "backupfilepath" and "bfabsolutepath".
class BackupFilePath
{
public:
    QString time = QStringLiteral(""); // yyyyMMddhhmmsszzz
    QString localfilePath = QStringLiteral("");
    bool deleteHover = false;
    QString fileid = QStringLiteral("");
    QString serverabsolutepath = QStringLiteral("");
    QString filename = QStringLiteral("");
};

// One entry of a navigation bar.
class DiskNavbarItem
{
public:
    QString text;
    QString icon;
    QString selectedIcon;
    QString key;
    int id = 0;
    int flags = 0;
    int count = 0;
};

// One entry of a custom menu.
class MenuItemInformation
{
public:
    QString text;
    QString icon;
    QString hoverIcon;
    int id = 0;
    bool hovered = false;
    bool enabled = true;
};

// One button of the pager.
class FileListPage
{
public:
    QString text;
    QString key;
    int page = 0;
    bool selected = false;
    bool enabled = true;
};

// One line of the properties dialog.
class FilePropertyInformation
{
public:
    QString label;
    QString value;
};

Q_DECLARE_METATYPE(Diskfileinformation)
Q_DECLARE_METATYPE(Diskloadingfileinformation)
Q_DECLARE_METATYPE(FloatLoadFileInformation)
Q_DECLARE_METATYPE(diskuserinformation)
Q_DECLARE_METATYPE(BackupFilePath)
Q_DECLARE_METATYPE(DiskNavbarItem)
Q_DECLARE_METATYPE(MenuItemInformation)
Q_DECLARE_METATYPE(FileListPage)
Q_DECLARE_METATYPE(FilePropertyInformation)

// Registers the records by name for queued signal delivery. Cheap and safe to
// call more than once; every class that emits records across threads calls it.
void registerRecordMetaTypes();
