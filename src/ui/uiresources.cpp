#include "uiresources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares the bundle's registration function, which lives
// in the global namespace, so these calls must be made outside any namespace.
static void registerBundles()
{
    Q_INIT_RESOURCE(login);
    Q_INIT_RESOURCE(audio);
    Q_INIT_RESOURCE(other);
    Q_INIT_RESOURCE(web);
}

void initUiResources()
{
    static const bool registered = (registerBundles(), true);
    Q_UNUSED(registered);
}
