/* A C program built against the installed libvantrelvisa with
 *   cc query-idn.c $(pkg-config --cflags --libs vantrelvisa)
 * opens the resource named on its command line, asks *idn? and prints the reply. */
#include <stdio.h>
#include <string.h>
#include <vantrelvisa/vantrelvisa.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s RESOURCE\n", argv[0]);
        return 64;
    }
    ViSession manager = 0;
    ViSession instrument = 0;
    ViStatus status = viOpenDefaultRM(&manager);
    if (status < VI_SUCCESS) {
        fprintf(stderr, "viOpenDefaultRM: %ld\n", (long)status);
        return 1;
    }
    status = viOpen(manager, argv[1], VI_NULL, 5000, &instrument);
    if (status < VI_SUCCESS) {
        char text[256];
        viStatusDesc(manager, status, text);
        fprintf(stderr, "viOpen %s: %s\n", argv[1], text);
        viClose(manager);
        return 1;
    }
    viSetAttribute(instrument, VI_ATTR_TMO_VALUE, 5000);
    static const char query[] = "*idn?\n";
    ViUInt32 count = 0;
    char reply[256];
    status = viWrite(instrument, (ViConstBuf)query, (ViUInt32)strlen(query), &count);
    if (status >= VI_SUCCESS) status = viRead(instrument, (ViPBuf)reply, sizeof reply - 1, &count);
    viClose(instrument);
    viClose(manager);
    if (status < VI_SUCCESS) {
        fprintf(stderr, "*idn?: status %ld\n", (long)status);
        return 1;
    }
    reply[count] = '\0';
    fputs(reply, stdout);
    return 0;
}
