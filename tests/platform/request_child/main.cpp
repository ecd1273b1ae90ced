// Stands in for the launcher's executable in tests of requests made by a child process: it serves the
// request and does nothing else.
#include "platform/request_process.h"

int main(int argc, char** argv) {
    if (auto code = orvel::http::serve_request_process(argc, argv)) return *code;
    return 64;  // started without a request
}
