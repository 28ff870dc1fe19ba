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
        return startFor(arguments, "^ready TCPIP0::(.*::hislip0,\\d+)::INSTR\\s*$");
    }
    // The whole raw-socket resource "TCPIP0::HOST::PORT::SOCKET" it reports, or empty.
    QString startSocket(QStringList arguments) {
        arguments << "--socket"
                  << "0";
        return startFor(arguments, "^ready (TCPIP0::.*::\\d+::SOCKET)\\s*$");
    }
    // The first capture of the first "ready" line that matches the pattern, or empty.
    QString startFor(const QStringList& arguments, const QString& pattern) {
        process.setProgram(QCoreApplication::applicationDirPath() + "/kestrova-sim");
        process.setArguments(arguments);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        const QRegularExpression ready(pattern);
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
