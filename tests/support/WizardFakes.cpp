/*
 * Gives the two fakes their behaviour. The dialog records each request with its owner and answers
 * from the front of its queue, cancelling once the queue is empty. The dispatcher records the
 * interface and address, runs the `during` hook, then hands back its set text and result.
 */
#include "support/WizardFakes.h"

namespace kestrova::ui::testing {

std::optional<std::string> ScriptedFileDialog::openFile(const FileOpenRequest& request,
                                                        platform::Owner owner) {
    requests.push_back(request);
    owners.push_back(owner);
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
}

bool FakeDispatcher::runUpdate(UpdateJob& job, std::string interfaceName, std::string address,
                               std::string& resultText) {
    calls.push_back({interfaceName, address});
    if (during) during(job);
    resultText = result;
    return succeeds;
}

}  // namespace kestrova::ui::testing
