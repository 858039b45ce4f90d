// The built-in constants and the order they enter the table in. Every one is a real. Some rows
// exist only in version-2 games, one only in older games, and the calling conventions of native
// library calls only while such calls are allowed.
#include "vm/values/constants.h"

namespace {

// kAudio stands for the block of audio falloff models and audio systems, which enters the table
// twice.
enum Only : uint8_t { kAll, kV2, kV1, kExt, kAudio };

// One row of the built-in tables: what to append and under which condition. Rows are plain
// constant data, and Constant_InitBuiltins turns them into table entries from first to last. Their
// position therefore matters: it fixes the order the object runtime sees, and if a name stands
// twice, the later row wins the lookups. Inserting a row in the middle shifts the table index of
// the rows after it, and so does leaving a conditional row out, so an index is not a stable
// identity for a constant.
struct BuiltinConstant {
    // Points to a string literal; Constant_Add stores a duplicate, so the table never frees this
    // pointer. It is null in the two kAudio marker rows, which are replaced by a block of other
    // rows. Spelling and case count for Constant_Lookup, which compares exactly:
    // "ugc_query_RankedByVote" is found, "ugc_query_rankedbyvote" is not. Constant_Find accepts
    // both spellings. These names do not pass through ValidName, which is applied in
    // Constant_Define alone.
    const char* name;
    // Values need not be unique, so a value cannot be turned back into one name: c_ltgray and
    // c_silver are both 12632256, and os_win32 and os_windows are both 0. Event numbers repeat as
    // well, ev_gui and ev_global_gesture_tap both being 64. Colours hold red in the lowest byte,
    // then green, then blue: c_red is 255, c_lime 65280 and c_blue 16711680, while c_orange is 255
    // + 160 * 256 + 64 * 65536 = 4235519. The integers here are small enough for a double to hold
    // them exactly.
    double value;
    // The condition of the row, tested when the table is filled and not kept in it: once appended,
    // a version-2 constant looks like any other entry. A new condition in the enumeration also
    // needs its own test in Constant_InitBuiltins, because a kind that no test there mentions is
    // appended unconditionally, just as kAll is.
    Only only;
};

// The twelve rows that take the place of each kAudio marker in kBuiltins. Keeping them in one
// array makes both copies identical, so it does not matter to a lookup which copy it meets:
// audio_3d is 2 either way. The repetition still shows in the entry count and in the table order,
// where the block adds 24 entries in all, first after the texture and mip rows and again after the
// physics rows. Merging the two markers would move the entries that follow.
const BuiltinConstant kAudioConstants[] = {
    {"audio_falloff_none", 0, kAll}, {"audio_falloff_inverse_distance", 1, kAll},
    {"audio_falloff_inverse_distance_clamped", 2, kAll}, {"audio_falloff_linear_distance", 3, kAll},
    {"audio_falloff_linear_distance_clamped", 4, kAll},
    {"audio_falloff_exponent_distance", 5, kAll},
    {"audio_falloff_exponent_distance_clamped", 6, kAll}, {"audio_old_system", 0, kAll},
    {"audio_new_system", 1, kAll}, {"audio_mono", 0, kAll}, {"audio_stereo", 1, kAll},
    {"audio_3d", 2, kAll},
};

// pi is the single-precision value of pi widened to a double.
const BuiltinConstant kBuiltins[] = {
    // Instance keywords
    {"self", -1, kAll}, {"other", -2, kAll}, {"all", -3, kAll}, {"noone", -4, kAll},
    {"global", -5, kAll}, {"local", -7, kAll},
    // Truth values and pi
    {"true", 1, kAll}, {"false", 0, kAll}, {"pi", 3.1415927410125732, kAll},
    // Primitive kinds
    {"pr_pointlist", 1, kAll}, {"pr_linelist", 2, kAll}, {"pr_linestrip", 3, kAll},
    {"pr_trianglelist", 4, kAll}, {"pr_trianglestrip", 5, kAll}, {"pr_trianglefan", 6, kAll},
    // Colours
    {"c_aqua", 16776960, kAll}, {"c_black", 0, kAll}, {"c_blue", 16711680, kAll},
    {"c_dkgray", 4210752, kAll}, {"c_fuchsia", 16711935, kAll}, {"c_gray", 8421504, kAll},
    {"c_green", 32768, kAll}, {"c_lime", 65280, kAll}, {"c_ltgray", 12632256, kAll},
    {"c_maroon", 128, kAll}, {"c_navy", 8388608, kAll}, {"c_olive", 32896, kAll},
    {"c_purple", 8388736, kAll}, {"c_red", 255, kAll}, {"c_silver", 12632256, kAll},
    {"c_teal", 8421376, kAll}, {"c_white", 16777215, kAll}, {"c_yellow", 65535, kAll},
    {"c_orange", 4235519, kAll},
    // Blend modes and blend factors
    {"bm_normal", 0, kAll}, {"bm_add", 1, kAll}, {"bm_max", 2, kAll}, {"bm_subtract", 3, kAll},
    {"bm_zero", 1, kAll}, {"bm_one", 2, kAll}, {"bm_src_color", 3, kAll},
    {"bm_src_colour", 3, kAll}, {"bm_inv_src_color", 4, kAll}, {"bm_inv_src_colour", 4, kAll},
    {"bm_src_alpha", 5, kAll}, {"bm_inv_src_alpha", 6, kAll}, {"bm_dest_alpha", 7, kAll},
    {"bm_inv_dest_alpha", 8, kAll}, {"bm_dest_color", 9, kAll}, {"bm_dest_colour", 9, kAll},
    {"bm_inv_dest_colour", 10, kAll}, {"bm_src_alpha_sat", 11, kAll},
    // Texture filters and mip-mapping
    {"tf_point", 0, kV2}, {"tf_linear", 1, kV2}, {"tf_anisotropic", 2, kV2}, {"mip_off", 0, kV2},
    {"mip_on", 1, kV2}, {"mip_markedonly", 2, kV2},
    // Audio falloff models and audio systems
    {nullptr, 0, kAudio},
    // Text alignment
    {"fa_left", 0, kAll}, {"fa_center", 1, kAll}, {"fa_right", 2, kAll}, {"fa_top", 0, kAll},
    {"fa_middle", 1, kAll}, {"fa_bottom", 2, kAll},
    // Mouse buttons
    {"mb_any", -1, kAll}, {"mb_none", 0, kAll}, {"mb_left", 1, kAll}, {"mb_right", 2, kAll},
    {"mb_middle", 3, kAll},
    // Virtual keys
    {"vk_nokey", 0, kAll}, {"vk_anykey", 1, kAll}, {"vk_enter", 13, kAll}, {"vk_return", 13, kAll},
    {"vk_shift", 16, kAll}, {"vk_control", 17, kAll}, {"vk_alt", 18, kAll}, {"vk_escape", 27, kAll},
    {"vk_space", 32, kAll}, {"vk_backspace", 8, kAll}, {"vk_tab", 9, kAll}, {"vk_pause", 19, kAll},
    {"vk_printscreen", 44, kAll}, {"vk_left", 37, kAll}, {"vk_right", 39, kAll},
    {"vk_up", 38, kAll}, {"vk_down", 40, kAll}, {"vk_home", 36, kAll}, {"vk_end", 35, kAll},
    {"vk_delete", 46, kAll}, {"vk_insert", 45, kAll}, {"vk_pageup", 33, kAll},
    {"vk_pagedown", 34, kAll}, {"vk_f1", 112, kAll}, {"vk_f2", 113, kAll}, {"vk_f3", 114, kAll},
    {"vk_f4", 115, kAll}, {"vk_f5", 116, kAll}, {"vk_f6", 117, kAll}, {"vk_f7", 118, kAll},
    {"vk_f8", 119, kAll}, {"vk_f9", 120, kAll}, {"vk_f10", 121, kAll}, {"vk_f11", 128, kAll},
    {"vk_f12", 129, kAll}, {"vk_numpad0", 96, kAll}, {"vk_numpad1", 97, kAll},
    {"vk_numpad2", 98, kAll}, {"vk_numpad3", 99, kAll}, {"vk_numpad4", 100, kAll},
    {"vk_numpad5", 101, kAll}, {"vk_numpad6", 102, kAll}, {"vk_numpad7", 103, kAll},
    {"vk_numpad8", 104, kAll}, {"vk_numpad9", 105, kAll}, {"vk_divide", 111, kAll},
    {"vk_multiply", 106, kAll}, {"vk_subtract", 109, kAll}, {"vk_add", 107, kAll},
    {"vk_decimal", 110, kAll}, {"vk_lshift", 160, kAll}, {"vk_lcontrol", 162, kAll},
    {"vk_lalt", 164, kAll}, {"vk_rshift", 161, kAll}, {"vk_rcontrol", 163, kAll},
    {"vk_ralt", 165, kAll},
    // Gamepad buttons and axes
    {"gp_face1", 32769, kAll}, {"gp_face2", 32770, kAll}, {"gp_face3", 32771, kAll},
    {"gp_face4", 32772, kAll}, {"gp_shoulderl", 32773, kAll}, {"gp_shoulderr", 32774, kAll},
    {"gp_shoulderlb", 32775, kAll}, {"gp_shoulderrb", 32776, kAll}, {"gp_select", 32777, kAll},
    {"gp_start", 32778, kAll}, {"gp_stickl", 32779, kAll}, {"gp_stickr", 32780, kAll},
    {"gp_padu", 32781, kAll}, {"gp_padd", 32782, kAll}, {"gp_padl", 32783, kAll},
    {"gp_padr", 32784, kAll}, {"gp_axislh", 32785, kAll}, {"gp_axislv", 32786, kAll},
    {"gp_axisrh", 32787, kAll}, {"gp_axisrv", 32788, kAll},
    // Event types
    {"ev_create", 0, kAll}, {"ev_destroy", 1, kAll}, {"ev_clean_up", 12, kAll},
    {"ev_step", 3, kAll}, {"ev_alarm", 2, kAll}, {"ev_keyboard", 5, kAll}, {"ev_mouse", 6, kAll},
    {"ev_collision", 4, kAll}, {"ev_other", 7, kAll}, {"ev_draw", 8, kAll},
    {"ev_keypress", 9, kAll}, {"ev_keyrelease", 10, kAll}, {"ev_trigger", 11, kAll},
    {"ev_cleanup", 12, kV2}, {"ev_gesture", 13, kV2}, {"ev_pre_create", 14, kV2},
    // Mouse event numbers
    {"ev_left_button", 0, kAll}, {"ev_right_button", 1, kAll}, {"ev_middle_button", 2, kAll},
    {"ev_no_button", 3, kAll}, {"ev_left_press", 4, kAll}, {"ev_right_press", 5, kAll},
    {"ev_middle_press", 6, kAll}, {"ev_left_release", 7, kAll}, {"ev_right_release", 8, kAll},
    {"ev_middle_release", 9, kAll}, {"ev_mouse_enter", 10, kAll}, {"ev_mouse_leave", 11, kAll},
    {"ev_global_press", 12, kAll}, {"ev_global_release", 13, kAll}, {"ev_joystick1_left", 16, kAll},
    {"ev_joystick1_right", 17, kAll}, {"ev_joystick1_up", 18, kAll},
    {"ev_joystick1_down", 19, kAll}, {"ev_joystick1_button1", 21, kAll},
    {"ev_joystick1_button2", 22, kAll}, {"ev_joystick1_button3", 23, kAll},
    {"ev_joystick1_button4", 24, kAll}, {"ev_joystick1_button5", 25, kAll},
    {"ev_joystick1_button6", 26, kAll}, {"ev_joystick1_button7", 27, kAll},
    {"ev_joystick1_button8", 28, kAll}, {"ev_joystick2_left", 31, kAll},
    {"ev_joystick2_right", 32, kAll}, {"ev_joystick2_up", 33, kAll},
    {"ev_joystick2_down", 34, kAll}, {"ev_joystick2_button1", 36, kAll},
    {"ev_joystick2_button2", 37, kAll}, {"ev_joystick2_button3", 38, kAll},
    {"ev_joystick2_button4", 39, kAll}, {"ev_joystick2_button5", 40, kAll},
    {"ev_joystick2_button6", 41, kAll}, {"ev_joystick2_button7", 42, kAll},
    {"ev_joystick2_button8", 43, kAll}, {"ev_global_left_button", 50, kAll},
    {"ev_global_right_button", 51, kAll}, {"ev_global_middle_button", 52, kAll},
    {"ev_global_left_press", 53, kAll}, {"ev_global_right_press", 54, kAll},
    {"ev_global_middle_press", 55, kAll}, {"ev_global_left_release", 56, kAll},
    {"ev_global_right_release", 57, kAll}, {"ev_global_middle_release", 58, kAll},
    {"ev_mouse_wheel_up", 60, kAll}, {"ev_mouse_wheel_down", 61, kAll},
    // Other event numbers
    {"ev_outside", 0, kAll}, {"ev_boundary", 1, kAll}, {"ev_game_start", 2, kAll},
    {"ev_game_end", 3, kAll}, {"ev_room_start", 4, kAll}, {"ev_room_end", 5, kAll},
    {"ev_no_more_lives", 6, kAll}, {"ev_animation_end", 7, kAll}, {"ev_end_of_path", 8, kAll},
    {"ev_no_more_health", 9, kAll}, {"ev_user0", 10, kAll}, {"ev_user1", 11, kAll},
    {"ev_user2", 12, kAll}, {"ev_user3", 13, kAll}, {"ev_user4", 14, kAll}, {"ev_user5", 15, kAll},
    {"ev_user6", 16, kAll}, {"ev_user7", 17, kAll}, {"ev_user8", 18, kAll}, {"ev_user9", 19, kAll},
    {"ev_user10", 20, kAll}, {"ev_user11", 21, kAll}, {"ev_user12", 22, kAll},
    {"ev_user13", 23, kAll}, {"ev_user14", 24, kAll}, {"ev_user15", 25, kAll},
    {"ev_close_button", 30, kAll},
    // Step event numbers
    {"ev_step_normal", 0, kAll}, {"ev_step_begin", 1, kAll}, {"ev_step_end", 2, kAll},
    // Gesture event numbers
    {"ev_gesture_tap", 0, kV2}, {"ev_gesture_double_tap", 1, kV2},
    {"ev_gesture_drag_start", 2, kV2}, {"ev_gesture_dragging", 3, kV2},
    {"ev_gesture_drag_end", 4, kV2}, {"ev_gesture_flick", 5, kV2},
    {"ev_gesture_pinch_start", 6, kV2}, {"ev_gesture_pinch_in", 7, kV2},
    {"ev_gesture_pinch_out", 8, kV2}, {"ev_gesture_pinch_end", 9, kV2},
    {"ev_gesture_rotate_start", 10, kV2}, {"ev_gesture_rotating", 11, kV2},
    {"ev_gesture_rotate_end", 12, kV2}, {"ev_global_gesture_tap", 64, kV2},
    {"ev_global_gesture_double_tap", 65, kV2}, {"ev_global_gesture_drag_start", 66, kV2},
    {"ev_global_gesture_dragging", 67, kV2}, {"ev_global_gesture_drag_end", 68, kV2},
    {"ev_global_gesture_flick", 69, kV2}, {"ev_global_gesture_pinch_start", 70, kV2},
    {"ev_global_gesture_pinch_in", 71, kV2}, {"ev_global_gesture_pinch_out", 72, kV2},
    {"ev_global_gesture_pinch_end", 73, kV2}, {"ev_global_gesture_rotate_start", 74, kV2},
    {"ev_global_gesture_rotating", 75, kV2}, {"ev_global_gesture_rotate_end", 76, kV2},
    // Asynchronous and draw event numbers
    {"ev_async", 62, kAll}, {"ev_dialog", 63, kAll}, {"ev_gui", 64, kAll}, {"ev_iap", 66, kAll},
    {"ev_cloud", 67, kAll}, {"ev_networking", 68, kAll}, {"ev_steam", 69, kAll},
    {"ev_social", 70, kAll}, {"ev_push_notification", 71, kAll}, {"ev_save_load", 72, kAll},
    {"ev_audio_recording", 73, kAll}, {"ev_audio_playback", 74, kAll},
    {"ev_system_event", 75, kAll},
    // External-call argument types and calling conventions
    {"ty_real", 0, kAll}, {"ty_string", 1, kAll}, {"dll_cdecl", 0, kExt}, {"dll_stdcall", 1, kExt},
    // File attributes
    {"fa_readonly", 1, kAll}, {"fa_hidden", 2, kAll}, {"fa_sysfile", 4, kAll},
    {"fa_volumeid", 8, kAll}, {"fa_directory", 16, kAll}, {"fa_archive", 32, kAll},
    // Cursors
    {"cr_default", 0, kAll}, {"cr_none", -1, kAll}, {"cr_arrow", -2, kAll}, {"cr_cross", -3, kAll},
    {"cr_beam", -4, kAll}, {"cr_size_nesw", -6, kAll}, {"cr_size_ns", -7, kAll},
    {"cr_size_nwse", -8, kAll}, {"cr_size_we", -9, kAll}, {"cr_uparrow", -10, kAll},
    {"cr_hourglass", -11, kAll}, {"cr_drag", -12, kAll}, {"cr_nodrop", -13, kAll},
    {"cr_hsplit", -14, kAll}, {"cr_vsplit", -15, kAll}, {"cr_multidrag", -16, kAll},
    {"cr_sqlwait", -17, kAll}, {"cr_no", -18, kAll}, {"cr_appstart", -19, kAll},
    {"cr_help", -20, kAll}, {"cr_handpoint", -21, kAll}, {"cr_size_all", -22, kAll},
    // Particle shapes
    {"pt_shape_pixel", 0, kAll}, {"pt_shape_disk", 1, kAll}, {"pt_shape_square", 2, kAll},
    {"pt_shape_line", 3, kAll}, {"pt_shape_star", 4, kAll}, {"pt_shape_circle", 5, kAll},
    {"pt_shape_ring", 6, kAll}, {"pt_shape_sphere", 7, kAll}, {"pt_shape_flare", 8, kAll},
    {"pt_shape_spark", 9, kAll}, {"pt_shape_explosion", 10, kAll}, {"pt_shape_cloud", 11, kAll},
    {"pt_shape_smoke", 12, kAll}, {"pt_shape_snow", 13, kAll},
    // Particle distributions, emitter shapes, forces, deflection and change kinds
    {"ps_distr_linear", 0, kAll}, {"ps_distr_gaussian", 1, kAll}, {"ps_distr_invgaussian", 2, kAll},
    {"ps_shape_rectangle", 0, kAll}, {"ps_shape_ellipse", 1, kAll}, {"ps_shape_diamond", 2, kAll},
    {"ps_shape_line", 3, kAll}, {"ps_force_constant", 0, kAll}, {"ps_force_linear", 1, kAll},
    {"ps_force_quadratic", 2, kAll}, {"ps_deflect_vertical", 0, kAll},
    {"ps_deflect_horizontal", 1, kAll}, {"ps_change_all", 0, kAll}, {"ps_change_shape", 1, kAll},
    {"ps_change_motion", 2, kAll},
    // Effects
    {"ef_explosion", 0, kAll}, {"ef_ring", 1, kAll}, {"ef_ellipse", 2, kAll},
    {"ef_firework", 3, kAll}, {"ef_smoke", 4, kAll}, {"ef_smokeup", 5, kAll}, {"ef_star", 6, kAll},
    {"ef_spark", 7, kAll}, {"ef_flare", 8, kAll}, {"ef_cloud", 9, kAll}, {"ef_rain", 10, kAll},
    {"ef_snow", 11, kAll},
    // Display orientations
    {"display_landscape", 0, kAll}, {"display_portrait", 1, kAll},
    {"display_landscape_flipped", 2, kAll}, {"display_portrait_flipped", 3, kAll},
    // Operating systems
    {"os_unknown", -1, kAll}, {"os_win32", 0, kAll}, {"os_windows", 0, kAll},
    {"os_macosx", 1, kAll}, {"os_psp", 2, kV1}, {"os_ios", 3, kAll}, {"os_android", 4, kAll},
    {"os_symbian", 5, kAll}, {"os_linux", 6, kAll}, {"os_winphone", 7, kAll}, {"os_tizen", 8, kAll},
    {"os_win8native", 9, kAll}, {"os_wiiu", 10, kAll}, {"os_3ds", 11, kAll},
    {"os_psvita", 12, kAll}, {"os_bb10", 13, kAll}, {"os_ps4", 14, kAll}, {"os_xboxone", 15, kAll},
    {"os_ps3", 16, kAll}, {"os_xbox360", 17, kAll}, {"os_uwp", 18, kAll}, {"os_tvos", 20, kAll},
    // Physics joint properties and debug-render flags
    {"phy_joint_anchor_1_x", 0, kAll}, {"phy_joint_anchor_1_y", 1, kAll},
    {"phy_joint_anchor_2_x", 2, kAll}, {"phy_joint_anchor_2_y", 3, kAll},
    {"phy_joint_reaction_force_x", 4, kAll}, {"phy_joint_reaction_force_y", 5, kAll},
    {"phy_joint_reaction_torque", 6, kAll}, {"phy_joint_angle", 8, kAll},
    {"phy_joint_motor_speed", 7, kAll}, {"phy_joint_motor_torque", 9, kAll},
    {"phy_joint_max_motor_torque", 10, kAll}, {"phy_joint_translation", 11, kAll},
    {"phy_joint_speed", 12, kAll}, {"phy_joint_motor_force", 13, kAll},
    {"phy_joint_max_motor_force", 14, kAll}, {"phy_joint_length_1", 15, kAll},
    {"phy_joint_length_2", 16, kAll}, {"phy_joint_damping_ratio", 17, kAll},
    {"phy_joint_frequency", 18, kAll}, {"phy_debug_render_shapes", 1, kAll},
    {"phy_debug_render_joints", 2, kAll}, {"phy_debug_render_coms", 4, kAll},
    {"phy_debug_render_aabb", 8, kAll}, {"phy_debug_render_obb", 16, kAll},
    {"phy_debug_render_core_shapes", 32, kAll}, {"phy_debug_render_collision_pairs", 64, kAll},
    // The audio falloff models and audio systems again
    {nullptr, 0, kAudio},
    // Matrices
    {"matrix_view", 0, kAll}, {"matrix_projection", 1, kAll}, {"matrix_world", 2, kAll},
    // Overlay pages
    {"ov_friends", 0, kAll}, {"ov_community", 1, kAll}, {"ov_players", 2, kAll},
    {"ov_settings", 3, kAll}, {"ov_gamegroup", 4, kAll}, {"ov_achievements", 5, kAll},
    // Leaderboard sorting and display
    {"lb_sort_none", 0, kAll}, {"lb_sort_ascending", 1, kAll}, {"lb_sort_descending", 2, kAll},
    {"lb_disp_none", 0, kAll}, {"lb_disp_numeric", 1, kAll}, {"lb_disp_time_sec", 2, kAll},
    {"lb_disp_time_ms", 3, kAll},
    // Workshop items
    {"ugc_result_success", 1, kAll}, {"ugc_filetype_community", 0, kAll},
    {"ugc_filetype_microtrans", 1, kAll}, {"ugc_visibility_public", 0, kAll},
    {"ugc_visibility_friends_only", 1, kAll}, {"ugc_visibility_private", 2, kAll},
    {"ugc_query_RankedByVote", 0, kAll}, {"ugc_query_RankedByPublicationDate", 1, kAll},
    {"ugc_query_AcceptedForGameRankedByAcceptanceDate", 2, kAll},
    {"ugc_query_RankedByTrend", 3, kAll},
    {"ugc_query_FavoritedByFriendsRankedByPublicationDate", 4, kAll},
    {"ugc_query_CreatedByFriendsRankedByPublicationDate", 5, kAll},
    {"ugc_query_RankedByNumTimesReported", 6, kAll},
    {"ugc_query_CreatedByFollowedUsersRankedByPublicationDate", 7, kAll},
    {"ugc_query_NotYetRated", 8, kAll}, {"ugc_query_RankedByTotalVotesAsc", 9, kAll},
    {"ugc_query_RankedByVotesUp", 10, kAll}, {"ugc_query_RankedByTextSearch", 11, kAll},
    {"ugc_sortorder_CreationOrderDesc", 0, kAll}, {"ugc_sortorder_CreationOrderAsc", 1, kAll},
    {"ugc_sortorder_TitleAsc", 2, kAll}, {"ugc_sortorder_LastUpdatedDesc", 3, kAll},
    {"ugc_sortorder_SubscriptionDateDesc", 4, kAll}, {"ugc_sortorder_VoteScoreDesc", 5, kAll},
    {"ugc_sortorder_ForModeration", 6, kAll}, {"ugc_list_Published", 0, kAll},
    {"ugc_list_VotedOn", 1, kAll}, {"ugc_list_VotedUp", 2, kAll}, {"ugc_list_VotedDown", 3, kAll},
    {"ugc_list_WillVoteLater", 4, kAll}, {"ugc_list_Favorited", 5, kAll},
    {"ugc_list_Subscribed", 6, kAll}, {"ugc_list_UsedOrPlayed", 7, kAll},
    {"ugc_list_Followed", 8, kAll}, {"ugc_match_Items", 0, kAll}, {"ugc_match_Items_Mtx", 1, kAll},
    {"ugc_match_Items_ReadyToUse", 2, kAll}, {"ugc_match_Collections", 3, kAll},
    {"ugc_match_Artwork", 4, kAll}, {"ugc_match_Videos", 5, kAll},
    {"ugc_match_Screenshots", 6, kAll}, {"ugc_match_AllGuides", 7, kAll},
    {"ugc_match_WebGuides", 8, kAll}, {"ugc_match_IntegratedGuides", 9, kAll},
    {"ugc_match_UsableInGame", 10, kAll}, {"ugc_match_ControllerBindings", 11, kAll},
    // Time zones
    {"timezone_local", 0, kAll}, {"timezone_utc", 1, kAll},
    // Buffers
    {"buffer_fixed", 0, kAll}, {"buffer_grow", 1, kAll}, {"buffer_wrap", 2, kAll},
    {"buffer_fast", 3, kAll}, {"buffer_vbuffer", 4, kAll}, {"buffer_network", 5, kAll},
    {"buffer_u8", 1, kAll}, {"buffer_s8", 2, kAll}, {"buffer_u16", 3, kAll},
    {"buffer_s16", 4, kAll}, {"buffer_u32", 5, kAll}, {"buffer_s32", 6, kAll},
    {"buffer_f16", 7, kAll}, {"buffer_f32", 8, kAll}, {"buffer_f64", 9, kAll},
    {"buffer_bool", 10, kAll}, {"buffer_string", 11, kAll}, {"buffer_u64", 12, kAll},
    {"buffer_text", 13, kAll}, {"buffer_seek_start", 0, kAll}, {"buffer_seek_relative", 1, kAll},
    {"buffer_seek_end", 2, kAll}, {"buffer_surface_copy", 0, kAll},
};

} // namespace

// Appends to whatever the table already holds and does not clear it first. A second call without
// Constant_Free in between would add another complete set. The time of the call also decides which
// definition wins: a game or extension constant defined afterwards hides a built-in of the same
// name, while one defined earlier is hidden by it. Resource names stand apart from this order,
// since Constant_Lookup asks the resource tables before this one; a sprite named c_red would
// answer with its index, not with 255.
void Constant_InitBuiltins(bool version2Game, bool externalLibrarySwitch, bool previousRunVersion2)
{
    // The walk runs forward and appends at once, so the table order is the source order of the
    // rows minus those left out. Nothing is sorted or checked for duplicates. Lookups start from
    // the end of the table, which is why entries appended later take precedence over these.
    for (const BuiltinConstant& c : kBuiltins) {
        // The marker has to be caught before the general path. Its name is null, and Constant_Add
        // returns without appending for a null name, so without this branch the whole audio block
        // would be missing and no error would show. The marker itself never becomes an entry.
        if (c.only == kAudio) {
            // The conditions of the inner rows are not looked at here. All of them are kAll today,
            // so nothing is lost, but a row marked kV2 in this array would enter the table in
            // older games too, unless the test below were applied here as well.
            for (const BuiltinConstant& a : kAudioConstants)
                Constant_AddReal(a.name, a.value);
            // The block has replaced the marker, so the row is finished and must not reach the
            // append below with its null name.
            continue;
        }
        // Each clause names a case in which the row is left out; a kAll row matches none of them.
        // The last flag works by exclusion: when externalLibrarySwitch is set, dll_cdecl and
        // dll_stdcall are dropped, while ty_real and ty_string remain because they are kAll. For a
        // version-2 game with the switch clear, tf_point and dll_cdecl enter and os_psp does not.
        // For an older game with the switch set it is the other way round: os_psp enters, tf_point
        // and dll_cdecl do not.
        if ((c.only == kV2 && !version2Game) || (c.only == kV1 && version2Game) ||
            (c.only == kExt && externalLibrarySwitch))
            continue;
        // Several constants are themselves -1, among them self, mb_any, cr_none and os_unknown.
        // That is also the value Constant_Lookup leaves in out when it finds nothing, so a caller
        // that must tell the two apart has to use the returned bool: looking up "self" gives -1
        // with true, an unknown name gives -1 with false.
        Constant_AddReal(c.name, c.value);
    }
    // This has to stay after the loop: the hook's entries then stand behind the built-in ones and
    // win if a name occurs in both. The flag handed over is that of the previous run, not
    // version2Game, so the two parts of the table can follow different versions. If the last game
    // was an older one and this one is version 2, the loop adds the kV2 rows while the hook is
    // told false.
    if (g_InitOSConstants)
        g_InitOSConstants(previousRunVersion2);
}
