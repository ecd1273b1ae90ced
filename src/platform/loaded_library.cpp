/*
 * Opens a shared library when constructed and looks up its functions on request; if either step
 * fails, it prints the reason to stderr and aborts, so callers have no null to check.
 */
#include "platform/loaded_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace orvel {

namespace {

[[noreturn]] void give_up(const std::string& what) {
    std::fprintf(stderr, "[platform] %s\n", what.c_str());
    std::abort();
}

}  // namespace

LoadedLibrary::LoadedLibrary(const char* soname) : soname_(soname) {
    handle_ = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) give_up("cannot open " + soname_ + ": " + ::dlerror());
}

void* LoadedLibrary::address(const char* name) const {
    ::dlerror();
    void* symbol = ::dlsym(handle_, name);
    if (symbol == nullptr) give_up("no " + std::string(name) + " in " + soname_);
    return symbol;
}

}  // namespace orvel
