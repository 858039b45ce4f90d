// The platform-service layer's registrar: the built-ins through which a game reaches the
// services of the device it runs on, entered family by family in a fixed order.
#pragma once

// Registers the layer's families (only those built so far).
void InitQuonFunctions();

// base64_encode .. sha1_file (digest_builtins.cpp).
void Services_RegisterDigests();
