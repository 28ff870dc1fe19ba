#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

namespace kestrova::ui::testing {

// kestrova-sim from the test's own folder, on a free port; killed when the test ends,
// whatever happens.
class SimulatorProcess {
  public:
    ~SimulatorProcess() {
        process.kill();
        process.waitForFinished(5000);
    }
    // The "HOST::hislip0,PORT" part of the HiSLIP resource it reports, or empty.
    QString start(const QStringList& arguments) {
        process.setProgram(QCoreApplication::applicationDirPath() + "/kestrova-sim");
        process.setArguments(arguments);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        const QRegularExpression ready("^ready TCPIP0::(.*::hislip0,\\d+)::INSTR\\s*$");
        while (process.waitForReadyRead(10000) || process.canReadLine()) {
            while (process.canReadLine()) {
                const auto match = ready.match(QString::fromLatin1(process.readLine()));
                if (match.hasMatch()) return match.captured(1);
            }
        }
        return {};
    }
    QProcess process;
};

}  // namespace kestrova::ui::testing
