/*
 * Finds which VISA library the standard libvisa.so link leads to. It follows symlinks one hop at a
 * time under a chosen root and notes when the chain passes through update-alternatives.
 */
#include "cli/MachineVisa.h"

#include <system_error>

#ifndef KESTROVA_MULTIARCH
// Empty when the build supplies no multiarch name, so machineVisaLink falls back to
// /usr/lib/libvisa.so.
#define KESTROVA_MULTIARCH ""
#endif

namespace kestrova::cli {
namespace {

namespace fs = std::filesystem;

// Deeper chains than this are a loop or a mistake; update-alternatives makes two links.
constexpr int kMostLinks = 16;

// relative_path drops the leading "/", so /usr/lib/x under root /tmp/t becomes /tmp/t/usr/lib/x;
// under root "/" it stays /usr/lib/x.
fs::path under(const fs::path& root, const fs::path& path) {
    return root / path.relative_path();
}

}  // namespace

std::string machineVisaLink() {
    const std::string multiarch = KESTROVA_MULTIARCH;
    return multiarch.empty() ? "/usr/lib/libvisa.so" : "/usr/lib/" + multiarch + "/libvisa.so";
}

MachineVisa findMachineVisa(const fs::path& root, const std::string& link) {
    MachineVisa visa;
    visa.link = link;
    const fs::path alternativeLink = fs::path("/etc/alternatives") / kMachineVisaAlternative;
    std::error_code error;
    fs::path current = fs::path(link).lexically_normal();
    fs::path chosen;  // the alternative's value, as update-alternatives names it

    // hop runs from 0 to kMostLinks inclusive, so up to kMostLinks + 1 paths are examined before
    // giving up.
    for (int hop = 0; hop <= kMostLinks; ++hop) {
        const fs::file_status status = fs::symlink_status(under(root, current), error);
        if (error || !fs::exists(status)) {
            // A missing link (hop 0) is no problem, only a chain that ends nowhere is; target
            // stays empty in both cases.
            if (hop > 0)
                visa.problem = "the link leads to " + current.string() + ", which is absent";
            return visa;
        }
        if (!fs::is_symlink(status)) {
            if (fs::is_regular_file(status)) {
                visa.target = chosen.empty() ? current.string() : chosen.string();
            } else {
                visa.problem = current.string() + " is not a file";
            }
            return visa;
        }
        fs::path next = fs::read_symlink(under(root, current), error);
        if (error) {
            visa.problem = current.string() + " cannot be read: " + error.message();
            return visa;
        }
        // A relative link target resolves against the folder holding the link, as the kernel
        // resolves it.
        if (next.is_relative()) next = current.parent_path() / next;
        next = next.lexically_normal();
        // update-alternatives points the link at /etc/alternatives/visa, which leads on.
        if (hop == 0 && next == alternativeLink) visa.alternative = kMachineVisaAlternative;
        // Only set when hop 0 went to /etc/alternatives/visa, so chosen is that entry's own link
        // target.
        if (hop == 1 && !visa.alternative.empty()) chosen = next;
        current = next;
    }
    visa.problem = "more than " + std::to_string(kMostLinks) + " links from " + link;
    return visa;
}

}  // namespace kestrova::cli
