// The proxy the user's system names for a request, as the system writes it. Win32: the user's
// Internet settings as WinHTTP reads them (WinHttpGetIEProxyConfigForCurrentUser), read at each
// call: a fixed proxy per scheme with its bypass list, or a script of automatic configuration
// (PAC), named there or found by WPAD, run for the address by WinHttpGetProxyForUrl. POSIX: the
// http_proxy, https_proxy (or HTTPS_PROXY), all_proxy and no_proxy variables, as curl and wget
// read them.
#pragma once

#include <cstddef>

// The proxy lists and bypass lists a system gives.
constexpr size_t kProxyListCapacity = 2048;

// How the system writes its lists.
enum class ProxyListForm {
    // Windows: "host:port", or "http=host:port;https=host:port" (entries apart by ";" or
    // blanks); the bypass list of host patterns with "*", apart by ";", "<local>" for names
    // without a dot.
    kWindows,
    // The variables: one proxy address ("http://user:password@host:port/" or "host:port"); the
    // bypass list of host names and suffixes apart by ",", "*" for every host.
    kVariables,
};

struct SystemProxy {
    char proxies[kProxyListCapacity] = {};  // "": no proxy, the request goes direct
    char bypass[kProxyListCapacity] = {};   // "": no host goes direct
    ProxyListForm form = ProxyListForm::kVariables;
};

// What the system names for `url` (absolute, ASCII). A proxy list or bypass list too long for its
// field is left out, so that the request goes direct rather than to half a host name.
void FindSystemProxy(const char* url, SystemProxy* proxy);
