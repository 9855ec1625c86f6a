// A file written under a temporary name beside its final path and renamed
// into place once complete, so nothing half written ever shows at the final
// path and a file already there keeps its old bytes until the new ones
// replace it whole. Like QSaveFile, with one difference: the data is flushed
// to disk before the rename only when the rename replaces an existing file
// (see commit()). Writes go straight to handle().
#pragma once

#include <QString>

class StagedFile
{
public:
    explicit StagedFile(const QString &finalPath);
    ~StagedFile(); // discards the file unless it was committed
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;

    // Creates the temporary file beside the final path (which must be in an
    // existing directory). A file that will replace an existing one gets its
    // permissions, a new one the usual 0666 less the umask.
    bool open();
    int handle() const { return m_fd; }

    // Puts the file in place. Replacing an existing file, its data reaches
    // the disk before the rename: after a crash the final path holds the old
    // file or the complete new one, never an empty or torn file in place of
    // something the user had. A new file skips that wait, as any browser or
    // curl does: until the system writes it back (seconds), a power loss
    // could leave it short, but nothing the user had is lost and the file
    // can be fetched again; on a live system the rename alone already keeps
    // it whole for every reader.
    bool commit();
    // Removes the temporary file.
    void discard();

    QString errorString() const { return m_error; }
    QString temporaryPath() const { return m_tempPath; }

    // The temporary file of a final path is named ".vz-" + 16 hex digits
    // derived from the final name + "-" + 6 random characters + ".part": it
    // fits beside a final name of any length (a name may have 255 bytes),
    // and a leftover of a merge cut short (a kill) is recognised by it.
    static bool isTemporaryNameOf(const QString &fileName, const QString &finalPath);
    // Removes the leftover temporary files of `finalPath` (regular files of
    // exactly that pattern, nothing else); open() does it too. Returns how
    // many were removed.
    static int removeLeftovers(const QString &finalPath);

private:
    bool fail(const QString &what);

    QString m_finalPath;
    QString m_tempPath;
    QString m_error;
    int m_fd = -1;
};
