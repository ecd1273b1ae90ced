#include "platform/curl_api.h"

#include "platform/loaded_library.h"

namespace orvel::http {

namespace {

CurlApi load() {
    static LoadedLibrary* library = new LoadedLibrary("libcurl.so.4");
    const LoadedLibrary& l = *library;
#define ORVEL_CURL(name) l.function<std::remove_pointer_t<decltype(CurlApi::name)>>("curl_" #name)
    CurlApi api{
        ORVEL_CURL(easy_init),        ORVEL_CURL(easy_cleanup),       ORVEL_CURL(easy_reset),
        ORVEL_CURL(easy_setopt),      ORVEL_CURL(easy_getinfo),       ORVEL_CURL(easy_strerror),
        ORVEL_CURL(multi_init),       ORVEL_CURL(multi_cleanup),      ORVEL_CURL(multi_setopt),
        ORVEL_CURL(multi_add_handle), ORVEL_CURL(multi_remove_handle), ORVEL_CURL(multi_perform),
        ORVEL_CURL(multi_poll),       ORVEL_CURL(multi_info_read),    ORVEL_CURL(multi_strerror),
        ORVEL_CURL(share_init),       ORVEL_CURL(share_setopt),       ORVEL_CURL(slist_append),
        ORVEL_CURL(slist_free_all),   ORVEL_CURL(url),                ORVEL_CURL(url_cleanup),
        ORVEL_CURL(url_set),          ORVEL_CURL(url_get),            ORVEL_CURL(url_strerror),
        ORVEL_CURL(free),
    };
#undef ORVEL_CURL
    l.function<decltype(::curl_global_init)>("curl_global_init")(CURL_GLOBAL_DEFAULT);
    return api;
}

}  // namespace

const CurlApi& curl_api() {
    // A function-local static: loaded once, the first caller's threads wait for it.
    static const CurlApi api = load();
    return api;
}

}  // namespace orvel::http
