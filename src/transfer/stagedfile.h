// A file written under a temporary name beside its final path and given the
// final name once complete, so nothing half written ever shows at the final
// path. Unlike QSaveFile it never replaces anything: when something is at
// the final name by then (a file, a folder, a symbolic link), the commit
// fails, nothing there is touched or followed, and the complete file can be
// given another name. Writes go straight to handle().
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
    // existing directory), exclusively and with the usual 0666 less the
    // umask.
    bool open();
    int handle() const { return m_fd; }

    // Gives the file the final name, or `path` (in the same folder), unless
    // something is there: then false with nameTaken() set, and the file
    // stays ready for another commitTo(). Any other failure discards it.
    // The data is not flushed to disk first, as any browser or curl does:
    // until the system writes it back (seconds), a power loss could leave it
    // short, but nothing the user had is lost and the file can be fetched
    // again; on a live system the rename alone keeps it whole for every
    // reader.
    bool commit() { return commitTo(m_finalPath); }
    bool commitTo(const QString &path);
    bool nameTaken() const { return m_nameTaken; }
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
    bool m_nameTaken = false;
};
