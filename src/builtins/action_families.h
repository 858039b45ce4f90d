// The drag-and-drop action built-ins: each action a game built from ready-made actions calls
// is one thin built-in over an engine operation, applied to the instance running the action,
// optionally relative to its position or to the value it changes (the relative flag).
#pragma once

#include <cstdint>

class CInstance;

// Step 5, "Action..": the 136 action built-ins (function_action.cpp).
void Function_Action_Init();

// The relative flag, motion and paths (action_motion.cpp).
void ActionFns_RegisterMotion();
// Instances, sprites, alarms, time lines and rooms (action_instances.cpp).
void ActionFns_RegisterInstances();
// Tests and script calls (action_tests.cpp).
void ActionFns_RegisterTests();

// The relative flag's offsets: self's position when the flag is set, else 0.
float Action_RelX(const CInstance* self);
float Action_RelY(const CInstance* self);
