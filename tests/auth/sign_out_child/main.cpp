// Signs out, in a process of its own, the account that the settings below the HOME it is given name,
// with the system credential store (its items under the prefix given as the one argument). The test of a sign-out
// while the keyring is away runs it with a session bus that does not exist: GLib keeps the first bus
// connection a process makes, so the keyring can be away here and back in the test's own process.
// Exits 0 when the sign-out succeeded; what it logs goes to standard error.
#include <cstdio>
#include <memory>

#include "auth/stored_sign_in.h"
#include "core/startup.h"
#include "prefixed_store.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ITEM_PREFIX\n", argv[0]);
        return 2;
    }
    using namespace orvel;
    auto state = start_core(startup_folders(app_folders::process_env()), standard_error(),
                            std::make_shared<testing::PrefixedStore>(system_credential_store(), argv[1]));
    auto out = auth::logout(*state, standard_error());
    if (!out) {
        std::fprintf(stderr, "%s\n", out.error().message.c_str());
        return 1;
    }
    return 0;
}
