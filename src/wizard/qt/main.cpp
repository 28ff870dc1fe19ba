#include "wizard/qt/CKestrovaApp.h"
#include "wizard/pages/ProgramInformation.h"

int main(int argc, char** argv) {
    if (const auto done = kestrova::ui::answerInformationRequest(argc, argv)) return *done;
    kestrova::ui::CKestrovaApp app(argc, argv);
    app.initInstance();
    return 0;
}
