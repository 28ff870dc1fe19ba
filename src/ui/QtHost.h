#pragma once

#include <QStringList>
#include <string>

#include "platform/Host.h"

namespace kestrova::ui {

// Dispatches every pending event of the user-interface thread.
class QtMessagePump final : public platform::MessagePump {
  public:
    void pumpMessages() override;
};

// The application's wait cursor, as an override cursor.
class QtWaitCursor final : public platform::WaitCursor {
  public:
    ~QtWaitCursor() override;
    void begin() override;
    void end() override;

  private:
    int depth_ = 0;
};

// The running program's arguments and name.
class QtProgramInfo final : public platform::ProgramInfo {
  public:
    // arguments as the application received them, the program's own path first.
    QtProgramInfo(const QStringList& arguments, const QString& programPath);
    std::string argumentsText() const override { return argumentsText_; }
    std::string programName() const override { return programName_; }

  private:
    std::string argumentsText_;
    std::string programName_;
};

}  // namespace kestrova::ui
