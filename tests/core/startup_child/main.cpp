// Starts the core as start-up does, below the HOME and XDG_DATA_HOME it is given, and kills itself
// (SIGKILL, as a kill from outside would: nothing is cleaned up or flushed) once the step of the start
// named by its one argument is done. With "--steps" it runs the whole start and prints each step on a
// line of its own. Exits 0 when the start ran to its end.
#include <csignal>
#include <cstdio>
#include <string>

#include "core/startup.h"
#include "platform/credentials.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s STEP|--steps\n", argv[0]);
        return 2;
    }
    const std::string stop = argv[1];
    auto started = orvel::begin_core(orvel::startup_folders(orvel::app_folders::process_env()), orvel::standard_error(),
                                     orvel::memory_credential_store(),
                                     [&stop](const std::string& step) {
                                         if (stop == "--steps") {
                                             std::printf("%s\n", step.c_str());
                                             std::fflush(stdout);
                                         } else if (step == stop) {
                                             std::raise(SIGKILL);
                                         }
                                     });
    return started.state ? 0 : 1;
}
