#pragma once

#include <string>

namespace kestrova::ui {

// Opens a topic of the program's help. The request names the help file and the topic
// inside it as "FILE::TOPIC".
class HelpViewer {
  public:
    virtual ~HelpViewer() = default;
    virtual void displayTopic(const std::string& request) = 0;
};

// The help request for a program at programPath: its folder (the path cut at its last
// slash, on Windows its last slash or backslash; the first character is never taken as that
// separator, and a path without one stays whole) followed by
// "/KestrovaHelp.chm::Kestrovahtml.htm".
std::string helpRequestFor(const std::string& programPath);

// The shipped help on Linux is a folder of HTML beside the program named after the help
// file without its ".chm": "DIR/KestrovaHelp.chm::Kestrovahtml.htm" opens
// "DIR/KestrovaHelp/Kestrovahtml.htm".
std::string helpTopicFile(const std::string& request);

// The file to open for a topic file beside the program: that file when it exists, else the
// same file in the installed data folder relative to the program (../share/kestrova/...)
// when that one exists, else the topic file unchanged.
std::string locateHelpFile(const std::string& topicFile);

}  // namespace kestrova::ui
