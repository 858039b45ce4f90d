// Resolution and text forms of socket addresses.
#include "net/socket_address.h"

#include "net/socket.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

namespace {

// Turns host texts into socket addresses and reads or writes their parts. SocketAddress_Resolve
// picks the IPv4 or IPv6 branch by its flag; both zero the output first, so the port stays 0 until
// SocketAddress_SetPort fills it. The family stored in the address then tells the port and text
// helpers which layout to read, and whatever is not AF_INET6 is read as IPv4. A getaddrinfo
// failure leaves its code in g_NetLayer.lastError.
bool IsLocalHostName(const char* host)
{
    // One byte less than the zeroed array is offered, so the name stays terminated even when the
    // system cuts it.
    char name[256] = {};
    return gethostname(name, sizeof name - 1) == 0 && std::strcmp(name, host) == 0;
}

bool ResolveIPv4(const char* host, sockaddr_storage* out, socklen_t* length)
{
    auto* a4 = reinterpret_cast<sockaddr_in*>(out);
    *out = {};
    a4->sin_family = AF_INET;
    *length = sizeof(sockaddr_in);
    if (IsLocalHostName(host))
        host = "127.0.0.1";
    // inet_pton gives 1 just for a valid numeric address; other texts go on to the resolver.
    if (inet_pton(AF_INET, host, &a4->sin_addr) == 1)
        return true;
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    const int e = getaddrinfo(host, nullptr, &hints, &list);
    if (e != 0 || list == nullptr) {
        g_NetLayer.lastError = e != 0 ? e : -1;
        return false;
    }
    // The first answer is taken, and copied out before the list that holds it is freed.
    a4->sin_addr = reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr;
    freeaddrinfo(list);
    return true;
}

// Any family; numeric hosts only unless the text names a scheme. The last IPv6 answer wins;
// an IPv4 answer is taken in its mapped IPv6 form.
bool ResolveIPv6(const char* host, sockaddr_storage* out, socklen_t* length)
{
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    if (std::strstr(host, "://") == nullptr)
        hints.ai_flags = AI_NUMERICHOST;
    addrinfo* list = nullptr;
    const int e = getaddrinfo(host, nullptr, &hints, &list);
    if (e != 0 || list == nullptr) {
        g_NetLayer.lastError = e != 0 ? e : -1;
        return false;
    }
    const addrinfo* pick = nullptr;
    // An IPv4 answer counts just while nothing is picked: IPv4 A, IPv6 B, IPv6 C gives C, while
    // IPv4 A, IPv4 D gives A.
    for (const addrinfo* a = list; a != nullptr; a = a->ai_next)
        if (a->ai_family == AF_INET6 || (pick == nullptr && a->ai_family == AF_INET))
            pick = a;
    *out = {};
    auto* a6 = reinterpret_cast<sockaddr_in6*>(out);
    a6->sin6_family = AF_INET6;
    *length = sizeof(sockaddr_in6);
    bool ok = pick != nullptr;
    if (ok && pick->ai_family == AF_INET6) {
        a6->sin6_addr = reinterpret_cast<const sockaddr_in6*>(pick->ai_addr)->sin6_addr;
    } else if (ok) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in*>(pick->ai_addr)->sin_addr);
        char mapped[64];
        std::snprintf(mapped, sizeof mapped, "0000:0000:0000:0000:0000:FFFF:%04x:%04x", b[0] << 8 | b[1],
                      b[2] << 8 | b[3]);
        ok = inet_pton(AF_INET6, mapped, &a6->sin6_addr) == 1;
    }
    freeaddrinfo(list);
    return ok;
}

}  // namespace

bool SocketAddress_Resolve(const char* host, bool ipv6, sockaddr_storage* out, socklen_t* length)
{
    if (host == nullptr)
        return false;
    return ipv6 ? ResolveIPv6(host, out, length) : ResolveIPv4(host, out, length);
}

// The cast keeps the low 16 bits, so 65537 would be stored as port 1.
void SocketAddress_SetPort(sockaddr_storage* address, int32_t port)
{
    if (address->ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(address)->sin6_port = htons(uint16_t(port));
    else
        reinterpret_cast<sockaddr_in*>(address)->sin_port = htons(uint16_t(port));
}

int32_t SocketAddress_Port(const sockaddr_storage* address)
{
    if (address->ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
}

// Needs a capacity of at least 1; a text that does not fit comes back empty, not cut.
void SocketAddress_Text(const sockaddr_storage* address, char* text, int32_t capacity)
{
    text[0] = 0;
    const void* raw = address->ss_family == AF_INET6
                          ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr)
                          : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr);
    const int family = address->ss_family == AF_INET6 ? AF_INET6 : AF_INET;
    if (inet_ntop(family, raw, text, socklen_t(capacity)) == nullptr)
        text[0] = 0;
}

// The returned length belongs to the chosen family and must be passed to bind along with the
// address.
socklen_t SocketAddress_Any(bool ipv6, int32_t port, sockaddr_storage* out)
{
    *out = {};
    if (ipv6) {
        auto* a6 = reinterpret_cast<sockaddr_in6*>(out);
        a6->sin6_family = AF_INET6;
        a6->sin6_addr = in6addr_any;
        a6->sin6_port = htons(uint16_t(port));
        return sizeof(sockaddr_in6);
    }
    auto* a4 = reinterpret_cast<sockaddr_in*>(out);
    a4->sin_family = AF_INET;
    a4->sin_addr.s_addr = htonl(INADDR_ANY);
    a4->sin_port = htons(uint16_t(port));
    return sizeof(sockaddr_in);
}
