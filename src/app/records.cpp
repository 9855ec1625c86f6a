#include "records.h"

// Registers each record type by name with the meta-type system once per process, since the
// function-local static's initialiser runs only on the first call.
void registerRecordMetaTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<Diskfileinformation>("Diskfileinformation");
        qRegisterMetaType<Diskloadingfileinformation>("Diskloadingfileinformation");
        qRegisterMetaType<FloatLoadFileInformation>("FloatLoadFileInformation");
        qRegisterMetaType<diskuserinformation>("diskuserinformation");
        qRegisterMetaType<BackupFilePath>("BackupFilePath");
        qRegisterMetaType<DiskNavbarItem>("DiskNavbarItem");
        qRegisterMetaType<MenuItemInformation>("MenuItemInformation");
        qRegisterMetaType<FileListPage>("FileListPage");
        qRegisterMetaType<FilePropertyInformation>("FilePropertyInformation");
        return true;
    }();
    // Only silences the unused-variable warning.
    Q_UNUSED(registered);
}
