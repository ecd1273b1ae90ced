#pragma once
// Every outside base address in one record; production values are built in. Tests construct
// components with loopback values; the executable reads an override file named by ORVEL_ENDPOINTS
// (end-to-end tests only). Each subsystem keeps its addresses in its own section.
#include <string>

#include "platform/result.h"

namespace orvel {

struct InstallEndpoints {
    // Filled by the installation subsystem: official hosts and the community mirror bases.
};

struct Endpoints {
    InstallEndpoints install;
};

// Production values.
const Endpoints& production_endpoints();
// Production values with the file named by ORVEL_ENDPOINTS (a JSON object of the same shape, any
// subset of keys) applied; the error names the file and the JSON reader's text.
Result<Endpoints> endpoints_from_environment();

}  // namespace orvel
