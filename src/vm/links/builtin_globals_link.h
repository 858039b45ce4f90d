// What the built-in variables read and write in subsystems built beside the game world:
// input, rendering, sprites and fonts, dates, layers, asynchronous events and physics. Each
// subsystem installs its entries when it starts; until then the defaults answer with the
// state those subsystems start with (no input, no layers, no maps, no bodies).
#pragma once

#include <cstdint>
#include <ctime>

class CInstance;
struct ScriptValue;

// The phy_ variables in their registration order.
enum PhysicsVariable : int32_t {
    PHY_ROTATION, PHY_POSITION_X, PHY_POSITION_Y, PHY_ANGULAR_VELOCITY, PHY_LINEAR_VELOCITY_X,
    PHY_LINEAR_VELOCITY_Y, PHY_SPEED_X, PHY_SPEED_Y, PHY_ANGULAR_DAMPING, PHY_LINEAR_DAMPING, PHY_BULLET,
    PHY_FIXED_ROTATION, PHY_ACTIVE, PHY_MASS, PHY_INERTIA, PHY_COM_X, PHY_COM_Y, PHY_SPEED, PHY_DYNAMIC,
    PHY_KINEMATIC, PHY_SLEEPING, PHY_POSITION_XPREVIOUS, PHY_POSITION_YPREVIOUS, PHY_COLLISION_POINTS,
    PHY_COLLISION_X, PHY_COLLISION_Y, PHY_COL_NORMAL_X, PHY_COL_NORMAL_Y, PHY_VARIABLE_COUNT
};

struct BuiltinVarLink {
    // ---- input (device 0 to 9 for the mouse) ----
    int32_t (*currentButton)(int32_t device);
    int32_t (*lastButton)(int32_t device);
    void (*setCurrentButton)(int32_t button, int32_t device);
    void (*setLastButton)(int32_t button, int32_t device);
    int32_t (*currentKey)();
    int32_t (*lastKey)();
    void (*setCurrentKey)(int32_t key);
    void (*setLastKey)(int32_t key);
    int32_t (*lastChar)();
    void (*setLastChar)(int32_t character);
    const char* (*keyboardString)();           // UTF-8; null: empty
    void (*setKeyboardString)(const char* text);   // null: empty

    // ---- rendering ----
    float (*mouseRoomX)(int32_t device);
    float (*mouseRoomY)(int32_t device);
    void (*transformDirty)();                  // a view's area or port changed
    int32_t (*applicationSurface)();
    float (*fpsReal)();

    // ---- sprites and fonts ----
    // A sprite's size and origin; false when no sprite has the index.
    bool (*spriteSize)(int32_t index, int32_t* width, int32_t* height, int32_t* originX, int32_t* originY);
    int32_t (*fontTexturePageSize)();
    void (*setFontTexturePageSize)(int32_t size);

    // ---- dates: the current time broken down (local time unless the dates were switched to
    // UTC) ----
    void (*currentTm)(std::tm* out);

    // ---- maps handed to events (-1: none) ----
    int32_t (*asyncLoad)();
    int32_t (*eventData)();
    int32_t (*iapData)();

    // ---- layers ----
    // The id of the instance's layer; -1 when it is on none or on one made for a depth.
    int32_t (*instanceLayer)(CInstance* instance);
    // Off its layer, then onto the layer with that id when one exists. Null until the layer
    // manager installs it: the instance variable then keeps the id, on no layer.
    void (*setInstanceLayer)(CInstance* instance, int32_t layerId);
    // The instance's depth changed.
    void (*updateInstanceDepth)(CInstance* instance);

    // ---- physics: one of the phy_ variables of an instance that has a physics object (the
    // setter after the checks for a world and a body; false: the write failed) ----
    bool (*physicsGet)(int32_t variable, CInstance* instance, int32_t arrayIndex, ScriptValue* out);
    bool (*physicsSet)(int32_t variable, CInstance* instance, int32_t arrayIndex, const ScriptValue* value);
};
extern BuiltinVarLink g_BuiltinVarLink;
