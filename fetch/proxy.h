// Which way a download goes: straight to its server, or through the proxy that the settings
// file's [Options] Proxy names ("host:port", or "none" for none) or, without one there, the
// system names for its address (platform/proxy_settings.h), unless the system's bypass list names
// the host.
#pragma once

#include <cstddef>

#include "base/capacities.h"
#include "base/login_file.h"
#include "platform/proxy_settings.h"

struct ProxyRoute {
    bool direct = true;
    char host[kUrlCapacity] = {};  // the proxy's host, an IPv6 address without brackets
    int port = 0;
    char shown[kUrlCapacity + 8] = {};  // "host:port", as the status line names the proxy
    Login login;                        // the login its address names, if it names one
    bool unusable = false;              // the setting names a proxy no request can go through
};

// The way to `url` (absolute, ASCII) with `setting` as the settings file's [Options] Proxy holds
// it ("" for the system's choice).
void ChooseProxyRoute(const char* url, const char* setting, ProxyRoute* route);

// The proxy a system's list names for a request of the scheme (https or http), into `address`:
// "" when it names none for it.
void PickProxy(const char* list, ProxyListForm form, bool https, char* address, size_t capacity);

// Whether a system's bypass list sends a request to `host` (an IPv6 address without brackets) on
// `port` direct.
bool BypassesProxy(const char* host, int port, const char* bypass, ProxyListForm form);

// A proxy's address ("host:port", "http://user:password@host:port/") into `route`; false, with
// the route unusable, for one of another scheme (an https or SOCKS proxy) or none at all.
bool ReadProxyAddress(const char* address, ProxyRoute* route);
