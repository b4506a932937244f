#pragma once

#include <curl/curl.h>

#include <memory>
#include <mutex>

// What the HTTP and the mail client share of libcurl's easy interface.

inline void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

// Appends a copy of line; false when memory ran out, the list then stays as it was.
inline bool AppendToCurlList(CurlList& list, const char* line)
{
    curl_slist* grown = curl_slist_append(list.get(), line);
    if (!grown)
        return false;
    (void)list.release(); // the same list, grown, or a new one when it was empty
    list.reset(grown);
    return true;
}
