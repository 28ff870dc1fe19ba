#include "wizard/pages/ProgramInformation.h"
#include "wizard/qt/CKestrovaApp.h"
#include "wizard/qt/QtCommandLineOptions.h"

int main(int argc, char** argv) {
    // Before the application object, so that --help, --version and a usage error need no
    // display.
    if (const auto done = kestrova::ui::answerInformationRequest(
            argc, argv, kestrova::ui::qtCommandLineOptions())) {
        return *done;
    }
    kestrova::ui::CKestrovaApp app(argc, argv);
    app.initInstance();
    return 0;
}
