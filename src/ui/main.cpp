/*
 * Builds the application from the command line, runs its setup, returns 0.
 */
#include "ui/CKestrovaApp.h"

int main(int argc, char** argv) {
    kestrova::ui::CKestrovaApp app(argc, argv);
    app.initInstance();
    return 0;
}
