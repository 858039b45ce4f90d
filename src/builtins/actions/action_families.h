// The drag-and-drop action built-ins: each action a game built from ready-made actions calls
// is one thin built-in over an engine operation, applied to the instance running the action,
// optionally relative to its position or to the value it changes (the relative flag).
#pragma once

#include <cstdint>
#include <string>

class CInstance;
struct ScriptValue;

// Step 5, "Action..": the 136 action built-ins (function_action.cpp).
void Function_Action_Init();

// The relative flag, motion and paths (action_motion.cpp).
void ActionFns_RegisterMotion();
// Instances, sprites, alarms, time lines and rooms (action_instances.cpp).
void ActionFns_RegisterInstances();
// Tests and script calls (action_tests.cpp).
void ActionFns_RegisterTests();
// The actions' comparison: operation 1 is below, 2 above, anything else equal.
bool Action_CompareBy(int32_t operation, double value, double against);

// The relative flag's offsets: self's position when the flag is set, else 0.
float Action_RelX(const CInstance* self);
float Action_RelY(const CInstance* self);

// The caption text of a value: its text with '#' line breaks rewritten (older games).
std::string Action_CaptionText(const ScriptValue* value);
// Calls the registered built-in of that name (nothing when there is none).
void Action_CallBuiltin(const char* name, ScriptValue* result, CInstance* self, CInstance* other, int argc,
                        ScriptValue* args);

// Sound, messages, game flow and resources (action_flow.cpp).
void ActionFns_RegisterFlow();
// Score, lives, health and caption (action_score.cpp).
void ActionFns_RegisterScore();
// The action particle system and its slots (action_particles.cpp).
void ActionFns_RegisterParticles();
// CD audio, cursor, window, web page, snapshot and effect (action_flow.cpp).
void ActionFns_RegisterHost();
// Drawing (action_drawing.cpp).
void ActionFns_RegisterDrawing();
