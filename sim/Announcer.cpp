#include "sim/Announcer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>

namespace kestrova::sim {
namespace {

// A DNS label from the model and serial: letters, digits and '-', in lower case.
std::string hostLabel(const std::string& model, const std::string& serial) {
    std::string label;
    for (char c : model + "-" + serial) {
        const unsigned char u = static_cast<unsigned char>(c);
        label += std::isalnum(u) ? static_cast<char>(std::tolower(u)) : '-';
    }
    return label.substr(0, 63);
}

}  // namespace

Announcer::~Announcer() {
    // SIGKILL: the daemon withdraws the records when the D-Bus connection closes, and the
    // tool prints nothing on the way out.
    for (pid_t child : children_) ::kill(child, SIGKILL);
    for (pid_t child : children_) ::waitpid(child, nullptr, 0);
}

void Announcer::announce(Server& server, const std::string& model, const std::string& serial) {
    const std::string host = hostLabel(model, serial) + ".local";
    const std::string name = "Vantrel " + model + " " + serial;
    // -R: no reverse record, which the daemon may already hold for its own host name.
    spawn({"-a", "-R", host, server.options().address});
    const nlohmann::json listeners = server.state()["listeners"];
    auto publish = [&](const char* type, const nlohmann::json& port) {
        spawn({"-s", "-H", host, name, type, std::to_string(port.get<int>())});
    };
    if (listeners.contains("hislip")) publish("_hislip._tcp", listeners["hislip"]);
    if (listeners.contains("socket")) publish("_scpi-raw._tcp", listeners["socket"]);
    if (listeners.contains("portmapper") && listeners["portmapper"] == 111)
        publish("_vxi-11._tcp", listeners["portmapper"]);
}

void Announcer::spawn(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    static char program[] = "avahi-publish";
    argv.push_back(program);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(0);  // the simulator is already gone
        // Its progress lines would mix with the simulator's "ready" lines.
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) ::dup2(null, STDOUT_FILENO);
        ::execvp(program, argv.data());
        static const char message[] = "kestrova-sim: avahi-publish cannot be run (avahi-utils)\n";
        [[maybe_unused]] const ssize_t ignored =
            ::write(STDERR_FILENO, message, sizeof message - 1);
        ::_exit(127);
    }
    if (child > 0) children_.push_back(child);
}

}  // namespace kestrova::sim
