// What the tick, the frame step, room switching and the game's start and end call in
// subsystems that are built on top of the game world (rendering, audio, input, particles,
// physics, networking, the debugger, extensions). Each subsystem installs its entries when
// it starts; a null entry means that part does nothing yet.
#pragma once

#include <cstdint>

class CInstance;
class CRoom;

struct GameLoopHooks {
    // ---- the tick ----
    void (*soundTick)();                     // advances audio
    void (*resetGraphicsDevice)();           // the display-reset countdown reached 1
    void (*startFrame)();
    void (*endFrame)(bool present);
    bool (*framePresented)();                // the platform swaps only when this answers true
    void (*drawVirtualKeys)();
    void (*debugTick)();                     // services the remote debugger
    void (*debugAddTag)(int32_t category, const char* text);   // a tag for the debugger's frame list
    void (*announceGamepads)();              // after a restart

    // ---- the frame step, in phase order ----
    void (*collectGarbage)();                // unreachable script objects
    void (*forceRenderStates)();
    void (*applyPendingLoad)();              // a queued game load
    void (*inputStartFrame)();
    void (*platformServicesTick)();
    void (*networkTick)();
    void (*steamUpdate)();
    void (*handleKeyboard)();
    void (*platformFrameHook)();
    void (*handleMouse)();
    void (*physicsStep)(CRoom* room, int32_t rate, bool anyOnPath);   // rooms with a physics world
    void (*applyFrictionGravity)(CInstance* instance);
    bool (*advancePath)(CInstance* instance);                          // true: the path ended
    void (*handleOther)();                   // boundary events
    void (*handleAsyncEvents)();
    void (*handleCollision)();
    void (*updateParticles)();
    void (*drawRoom)();

    // ---- game start and end, rooms ----
    bool (*extensionsInitialize)();          // false: an extension failed
    bool (*extensionsFinalize)();
    void (*clearInput)();
    void (*clearEffects)();                  // effect particles
    void (*stopAllAudio)();
    void (*resetDrawState)();                // text, draw and render states
    void (*gameStartGraphics)();             // game start: draw colour, texture interpolation
    void (*updateLayers)(CRoom* room);       // version 2: layer scrolling and element animation
    void (*roomStarted)(CRoom* room);        // cameras, layers, particle systems, window size
    void (*roomEnding)(CRoom* room);         // particle systems detached, virtual keys deleted
    void (*endLayers)(CRoom* room);          // the layers' room end
    void (*resetCollisionTree)();            // a persistent room is parked
    void (*resetApplicationSurface)();
    void (*networkShutdown)();               // every socket closed, the reliable layer's buffers freed
};
extern GameLoopHooks g_GameLoopHooks;
