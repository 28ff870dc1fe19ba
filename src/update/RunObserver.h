#pragma once

namespace kestrova {

class UpdateJob;

// Told by a running update when it is about to send the first command that changes the unit,
// so that a front end can note the run before anything on the unit can be left half done.
class RunObserver {
  public:
    virtual ~RunObserver() = default;
    virtual void unitChangesBegin(const UpdateJob& job) = 0;
};

}  // namespace kestrova
