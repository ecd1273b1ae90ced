#pragma once
// A shared library opened the first time it is needed instead of by the loader at start. Linking
// libcurl and OpenSSL brings them, and what they link (TLS stacks, Kerberos, LDAP), into memory and
// through their set-up before the window opens; an idle launcher that makes no request never needs
// them. A library that cannot be opened is a broken installation: the process says which and stops.
#include <string>

namespace orvel {

class LoadedLibrary {
public:
    // Opens `soname` (for example "libcurl.so.4") with every symbol bound at once.
    explicit LoadedLibrary(const char* soname);
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    // Never closed: their own set-up (atexit handlers, thread keys) outlives any owner.
    ~LoadedLibrary() = default;

    // The function `name` of the library, typed like the declaration `F` from its header.
    template <class F>
    F* function(const char* name) const {
        return reinterpret_cast<F*>(address(name));
    }

private:
    void* address(const char* name) const;
    std::string soname_;
    void* handle_ = nullptr;
};

}  // namespace orvel
