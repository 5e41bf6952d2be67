// The zelmora executable: everything else lives in the zelmora_app library.
#include "startup.h"

int main(int argc, char** argv) {
    return RunApplication(argc, argv);
}
