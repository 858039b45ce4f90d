// Ports a test hands to the runner or to the network layer before anything binds them. Each
// one is free for TCP and UDP on every address when chosen and stays reserved until the test
// process ends: no later call in the process gets it again, and no other test process that
// chooses through this module gets it in between (a lock on the port's byte in a lock file
// shared by every test process on the machine). The ports come from outside the range the
// system hands out on its own, so a socket bound to port 0 or a connection's local end cannot
// take one either while the game is still starting.
#pragma once

// A reserved port, or 0 (and a test failure) when none is left.
int FreePort();
// The first of count consecutive reserved ports, for a server that moves on to the next port
// when its own is taken; 0 (and a test failure) when no such run is left.
int FreePorts(int count);
