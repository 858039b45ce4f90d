// The network built-ins' registrar (the "Networking.." step) and the layer's installation:
// the frame step's network tick, the shutdown, and the forgetting of the event map.
#pragma once

#include <cstdint>

void Function_Network_Init();
void Network_Install();
// network_create_socket (ext: network_create_socket_ext, bound to the port): a new table entry
// with a socket of the type -> its index, or -1 (reported as the built-ins report it).
int32_t Network_NewSocket(int32_t type, bool ext, int32_t port);
