// Socket addresses of the network layer: resolving a host text (the local host name and
// numeric texts without the resolver), the address's text through inet_ntop, its port, and
// the "any" address a socket binds to. IPv4 unless the IPv6 mode is asked for.
#pragma once

#include <cstdint>
#include <sys/socket.h>

// Fills *out with the host's address (port 0) -> false when it cannot be resolved; the
// resolver's error code is then in g_NetLayer.lastError.
bool SocketAddress_Resolve(const char* host, bool ipv6, sockaddr_storage* out, socklen_t* length);
void SocketAddress_SetPort(sockaddr_storage* address, int32_t port);
int32_t SocketAddress_Port(const sockaddr_storage* address);
// The address as text into text (capacity bytes, always terminated).
void SocketAddress_Text(const sockaddr_storage* address, char* text, int32_t capacity);
socklen_t SocketAddress_Any(bool ipv6, int32_t port, sockaddr_storage* out);
