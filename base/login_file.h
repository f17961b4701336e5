// The logins of private feeds and of the proxy, kept apart from the settings file so that it never
// holds a password: a file beside it (the settings file's name with ".logins" for ".ini"), one
// line per login, each user name and password in the platform's protected form (on Windows
// encrypted for the signed-in user; elsewhere the file is its owner's alone). A login is kept
// with the host it belongs to, and the downloader sends it to no other.
#pragma once

#include <cstddef>

#include "base/capacities.h"

// A user name and password, UTF-8, and the host (in small letters, in its ASCII form) they are
// for. Wiped when it goes.
struct Login {
    char user[kLoginNameCapacity] = {};
    char password[kLoginPasswordCapacity] = {};
    char host[kUrlCapacity] = {};

    Login() = default;
    ~Login();
    Login(const Login& other);
    Login& operator=(const Login& other);
    bool empty() const { return user[0] == '\0' && password[0] == '\0'; }
};

// The key of the proxy's login; a folder's is its id.
extern const char kProxyLoginKey[];

enum class LoginFound {
    kNone,        // no login is kept for the key
    kFound,       // `login` holds it
    kUnreadable,  // the file cannot be read, or its line for the key cannot be unprotected
};

// The login kept for `key`.
LoginFound ReadLogin(const char* key, Login* login);

// Keeps `login` for `key`, in the place of any before it; false when the file could not be written
// (the old one then stays).
[[nodiscard]] bool WriteLogin(const char* key, const Login& login);

// Forgets the login of `key`; true when none is kept afterwards.
[[nodiscard]] bool DeleteLogin(const char* key);

// The path of the login file; false when the settings file has none.
bool LoginFilePath(char* out, size_t capacity);

// The host of an address as typed (in the host's code page), as a login is kept with it: in small
// letters, in its ASCII form. False when it names none.
bool AddressHost(const char* typed, char* out, size_t capacity);

// What the user information of an address came to.
enum class AddressLogin {
    kNone,   // the address names no user
    kTaken,  // `login` holds it, and `address` the address without it
    kBad,    // it names one that cannot be taken: empty, too long, or badly percent-encoded
};

// Takes the user information out of `typed` ("https://user:pass@host/feed", in the host's code
// page): the user name and password, percent-decoded, as UTF-8, into `login` with the address's
// host; the address without them (absolute) into `address`.
AddressLogin TakeLoginFromAddress(const char* typed, char* address, size_t capacity, Login* login);
