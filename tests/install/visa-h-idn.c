/* A program written for the published VISA interface only, as instrument users write them:
 *   cc visa-h-idn.c -lvisa
 * It builds unchanged against the machine's VISA (the standard header visa.h and libvisa.so),
 * asks the resource named on its command line *IDN? through the formatted I/O calls and
 * prints the reply. */
#include <stdio.h>
#include <visa.h>

static ViStatus _VI_FUNC fail(ViSession session, ViStatus status, const char* call) {
    ViChar text[256];
    viStatusDesc(session, status, text);
    fprintf(stderr, "%s: %s\n", call, text);
    return status;
}

int main(int argc, char** argv) {
    ViSession manager = VI_NULL;
    ViSession instrument = VI_NULL;
    ViChar reply[256] = "";
    ViStatus status;
    if (argc != 2) {
        fprintf(stderr, "usage: %s RESOURCE\n", argv[0]);
        return 64;
    }
    status = viOpenDefaultRM(&manager);
    if (status < VI_SUCCESS) {
        fail(manager, status, "viOpenDefaultRM");
        return 1;
    }
    status = viOpen(manager, argv[1], VI_NULL, 5000, &instrument);
    if (status < VI_SUCCESS) {
        fail(manager, status, "viOpen");
        viClose(manager);
        return 1;
    }
    viSetAttribute(instrument, VI_ATTR_TMO_VALUE, 5000);
    status = viQueryf(instrument, "*IDN?\n", "%255t", reply);
    if (status < VI_SUCCESS) fail(instrument, status, "viQueryf");
    viClose(instrument);
    viClose(manager);
    if (status < VI_SUCCESS) return 1;
    fputs(reply, stdout);
    return 0;
}
