// What the viewer starts on Linux: sets the C library's heap on 2 MB pages when the system gives
// them on request, then becomes the program beside it. A catalogue is hundreds of thousands of
// small blocks; faulting them in 4 kB at a time was half of the time a film list took from request
// to screen. The C library reads the setting only from the environment at start, and restarting
// the program itself would load its libraries twice (150 ms), hence this small first step.
#include "core/platform/huge_pages.h"

#include <gnu/libc-version.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string programBesideThis() {
    std::string self(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (n <= 0)
        return {};
    self.resize(std::size_t(n));
    const std::size_t slash = self.rfind('/');
    return slash == std::string::npos ? std::string() : self.substr(0, slash + 1) + KESTROVA_PROGRAM_NAME;
}

std::string pageMode() {
    std::string mode;
    if (std::FILE* file = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "re")) {
        char line[128] = {};
        if (std::fgets(line, sizeof line, file))
            mode = line;
        std::fclose(file);
    }
    return mode;
}

} // namespace

int main(int, char** argv) {
    const std::string program = programBesideThis();
    if (program.empty()) {
        std::fprintf(stderr, "kestrova-player: cannot find where this program lies\n");
        return 127;
    }
    // Without the setting the program runs as well, only slower to fill its catalogue.
    if (const auto value = huge_pages::tunables(std::getenv("GLIBC_TUNABLES"), pageMode(), gnu_get_libc_version()))
        setenv("GLIBC_TUNABLES", value->c_str(), 1);
    execv(program.c_str(), argv);
    std::fprintf(stderr, "kestrova-player: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 127;
}
