// The platform-service layer: the registrar of the built-ins through which a game reaches the
// services of the device it runs on (entered family by family in a fixed order), the per-frame
// tick with the pause event, the shut-down step, and the install of its hooks into the game
// world.
#pragma once

// Registers the layer's families after its start-up steps (mutexes, achievement cache,
// purchases, the platform's services).
void InitQuonFunctions();

// Once per frame in the input section: the achievement queue, then the pause bookkeeping.
void PlatformServices_Tick();
// At the end of a run: writes the achievement cache.
void PlatformServices_Shutdown();

// Fills the world's hooks (constants, variables, iap_data, the tick, the asynchronous
// producers, the shut-down step); called once at start-up.
void PlatformServices_Install();

// The paused flag os_is_paused answers.
bool PlatformServices_Paused();

// base64_encode .. sha1_file (digest_builtins.cpp).
void Services_RegisterDigests();
