// The desktop client's entry point; the start-up sequence lives in the
// interface library so that tests can drive it.
#include "startup.h"

int main(int argc, char *argv[])
{
    return vizozazMain(argc, argv);
}
