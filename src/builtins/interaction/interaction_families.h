// The built-ins of the "Interaction.." group's input families, and the virtual-key built-ins
// the platform-service registrar enters (virtual_key_* and their Quon_ aliases).
#pragma once

#include <cstdint>

class CInstance;
struct ScriptValue;

// The key-check rule over the held flags: vk_anykey (1) any code 0..255 held, vk_nokey (0)
// none held, 2..255 that code, anything else false.
bool Interaction_CheckKey(int32_t key);

// Clears the input state, as the dialog, splash and high-score built-ins do after they ran.
void Interaction_ClearInput();

// The splash and show built-ins, show_message .. load_info.
void InteractionFns_RegisterShow();
// highscore_add .. highscore_show_ext (highscore_builtins.cpp).
void InteractionFns_RegisterHighScores();
// show_message_ext, the message-box settings, the menus, the prompts and the file choosers.
void InteractionFns_RegisterMessages();
// keyboard_* and mouse_* polling, mapping and clearing, and the do-nothing input built-ins,
// in their registration order.
void InteractionFns_RegisterInput();
// keyboard_virtual_show, _hide, _status, _height (version-2 games).
void InteractionFns_RegisterVirtualKeyboard();
// The fourteen joystick built-ins (older games).
void InteractionFns_RegisterJoysticks();
// keyboard_clear .. F_GPIO_Set_Function.
void InteractionFns_RegisterClearing();

