// The upload command of the main window, for the "上传" menu's two entries
// and for local files and folders dropped on the file list: everything but
// the dialogs, so that it runs without a window.
//
// Files go into the folder shown; a folder goes in as a server folder of
// the same name with its whole tree (see FolderUploadPlan). The transfer
// list's room is checked before anything is made on the server; then every
// server folder is found or made, files whose exact copy already stands in
// their folder are left out, and the rest become upload rows through
// TransferRows (its size rule and duplicate check).
#pragma once

#include <QString>
#include <QStringList>

class TransferRows;
class vizOzazServerApitool;

namespace UploadCommand {

struct Target
{
    QString uuid; // the folder shown ("" is the root)
    QString name; // its name, for messages
};

struct Result
{
    bool refused = false; // over the count limit: nothing made or queued
    int queued = 0; // upload rows added
    bool madeHere = false; // a folder was made in the target (the list shows it)
    QStringList messages; // each shown on its own, in this order
};

// Uploads the chosen local paths into `target`. `sizeLimit` is the
// single-file limit in bytes (0 = none).
Result run(TransferRows *rows, vizOzazServerApitool *api, const QStringList &paths,
    const Target &target, qint64 sizeLimit);

} // namespace UploadCommand
