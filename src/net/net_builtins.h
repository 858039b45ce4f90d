// The network built-ins' registrar (the "Networking.." step) and the layer's installation:
// the frame step's network tick, the shutdown, and the forgetting of the event map.
#pragma once

void Function_Network_Init();
void Network_Install();
