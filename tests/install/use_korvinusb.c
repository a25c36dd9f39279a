/* A client of the installed KORVINUSB: built against the installed header
 * and pkg-config file only, run on the simulator (KORVIN_SIMULATOR=1). */
#include <korvinusb.h>
#include <stdio.h>

int main(void) {
    if (OpenDevice() != 1) {
        fprintf(stderr, "OpenDevice failed\n");
        return 1;
    }
    if (!IsWorkingDevice()) {
        fprintf(stderr, "IsWorkingDevice says the instrument does not work\n");
        CloseDevice();
        return 1;
    }
    CloseDevice();
    printf("instrument open and working\n");
    return 0;
}
