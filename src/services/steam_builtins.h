// The 82 steam_* built-ins in their order of registration: (name, implementation, argument count).
#pragma once

// Holds one table of script functions that can be expanded for different purposes, so that names,
// implementations and argument counts cannot drift apart. A user of the table passes in a macro
// taking three parameters, and the list applies it to each row in turn. The first such use follows
// the table directly and declares every implementation, which lets the registering code take their
// addresses while the bodies live in several source files. Only pointers to the script value and
// instance types appear, so forward declarations are enough.
struct ScriptValue;
// Incomplete here, which is sufficient for the pointers in the declarations. A source file that
// reads a member of an instance or a script value has to include the full definition, as
// steam_cloud.cpp does with script/value.h.
class CInstance;

// A new function needs a row here and a definition with the same F_ name; a row without a
// definition fails at link time once the function's address is taken. The count must cover the
// highest argument index the body reads: F_SteamSendScreenshot reads arguments 0, 1 and 2, so its
// row says 3, and F_SteamPublishWorkshopFile reads up to 3, so its row says 4. Each row but the
// last ends in a backslash, and a row added at the end needs one on the row before it. The script
// name is a plain string, so a misspelling there is not caught by the compiler.
#define STEAM_BUILTIN_LIST(X)                                                             \
    X("steam_activate_overlay", F_SteamActivateOverlay, 1)                                \
    X("steam_is_overlay_enabled", F_SteamIsOverlayEnabled, 0)                             \
    X("steam_is_overlay_activated", F_SteamIsOverlayActivated, 0)                         \
    X("steam_get_persona_name", F_SteamGetPersonaName, 0)                                 \
    X("steam_initialised", F_SteamInitialised, 0)                                         \
    X("steam_is_cloud_enabled_for_app", F_SteamIsCloudEnabledForApp, 0)                   \
    X("steam_is_cloud_enabled_for_account", F_SteamIsCloudEnabledForAccount, 0)           \
    X("steam_file_persisted", F_SteamFilePersisted, 1)                                    \
    X("steam_get_quota_total", F_SteamGetQuotaTotal, 0)                                   \
    X("steam_get_quota_free", F_SteamGetQuotaFree, 0)                                     \
    X("steam_file_write", F_SteamFileWrite, 3)                                            \
    X("steam_file_write_file", F_SteamFileWriteFile, 2)                                   \
    X("steam_file_read", F_SteamFileRead, 1)                                              \
    X("steam_file_delete", F_SteamFileDelete, 1)                                          \
    X("steam_file_exists", F_SteamFileExists, 1)                                          \
    X("steam_file_size", F_SteamFileSize, 1)                                              \
    X("steam_file_share", F_SteamFileShare, 1)                                            \
    X("steam_publish_workshop_file", F_SteamPublishWorkshopFile, 4)                       \
    X("steam_is_screenshot_requested", F_SteamIsScreenshotRequested, 0)                   \
    X("steam_send_screenshot", F_SteamSendScreenshot, 3)                                  \
    X("steam_is_user_logged_on", F_SteamIsUserLoggedOn, 0)                                \
    X("steam_get_user_steam_id", F_SteamGetUserSteamId, 0)                                \
    X("steam_current_game_language", F_SteamCurrentGameLanguage, 1)                       \
    X("steam_available_languages", F_SteamAvailableLanguages, 1)                          \
    X("steam_activate_overlay_browser", F_SteamActivateOverlayBrowser, 1)                 \
    X("steam_activate_overlay_user", F_SteamActivateOverlayUser, 2)                       \
    X("steam_activate_overlay_store", F_SteamActivateOverlayStore, 1)                     \
    X("steam_get_user_persona_name", F_SteamGetUserPersonaName, 1)                       \
    X("steam_set_achievement", F_SteamSetAchievement, 1)                                  \
    X("steam_get_achievement", F_SteamGetAchievement, 1)                                  \
    X("steam_clear_achievement", F_SteamClearAchievement, 1)                              \
    X("steam_set_stat_int", F_SteamSetStatInt, 2)                                         \
    X("steam_set_stat_float", F_SteamSetStatFloat, 2)                                     \
    X("steam_set_stat_avg_rate", F_SteamSetStatAvgRate, 3)                                \
    X("steam_get_stat_int", F_SteamGetStatInt, 1)                                         \
    X("steam_get_stat_float", F_SteamGetStatFloat, 1)                                     \
    X("steam_get_stat_avg_rate", F_SteamGetStatAvgRate, 1)                                \
    X("steam_reset_all_stats", F_SteamResetAllStats, 0)                                   \
    X("steam_reset_all_stats_achievements", F_SteamResetAllStatsAchievements, 0)          \
    X("steam_stats_ready", F_SteamStatsReady, 0)                                          \
    X("steam_create_leaderboard", F_SteamCreateLeaderboard, 3)                            \
    X("steam_upload_score", F_SteamUploadScore, 2)                                        \
    X("steam_download_scores_around_user", F_SteamDownloadScoresAroundUser, 3)            \
    X("steam_download_scores", F_SteamDownloadScores, 3)                                  \
    X("steam_download_friends_scores", F_SteamDownloadFriendsScores, 1)                   \
    X("steam_upload_score_buffer", F_SteamUploadScoreBuffer, 3)                           \
    X("steam_upload_score_ext", F_SteamUploadScoreExt, 3)                                 \
    X("steam_upload_score_buffer_ext", F_SteamUploadScoreBufferExt, 4)                    \
    X("steam_get_app_id", F_SteamGetAppId, 0)                                             \
    X("steam_get_user_account_id", F_SteamGetUserAccountId, 0)                            \
    X("steam_ugc_download", F_SteamUgcDownload, 2)                                        \
    X("steam_ugc_create_item", F_SteamUgcCreateItem, 2)                                   \
    X("steam_ugc_start_item_update", F_SteamUgcStartItemUpdate, 2)                        \
    X("steam_ugc_set_item_title", F_SteamUgcSetItemTitle, 2)                              \
    X("steam_ugc_set_item_description", F_SteamUgcSetItemDescription, 2)                  \
    X("steam_ugc_set_item_visibility", F_SteamUgcSetItemVisibility, 2)                    \
    X("steam_ugc_set_item_tags", F_SteamUgcSetItemTags, 2)                                \
    X("steam_ugc_set_item_content", F_SteamUgcSetItemContent, 2)                          \
    X("steam_ugc_set_item_preview", F_SteamUgcSetItemPreview, 2)                          \
    X("steam_ugc_submit_item_update", F_SteamUgcSubmitItemUpdate, 2)                      \
    X("steam_ugc_get_item_update_progress", F_SteamUgcGetItemUpdateProgress, 2)           \
    X("steam_ugc_subscribe_item", F_SteamUgcSubscribeItem, 1)                             \
    X("steam_ugc_unsubscribe_item", F_SteamUgcUnsubscribeItem, 1)                         \
    X("steam_ugc_num_subscribed_items", F_SteamUgcNumSubscribedItems, 0)                  \
    X("steam_ugc_get_subscribed_items", F_SteamUgcGetSubscribedItems, 1)                  \
    X("steam_ugc_get_item_install_info", F_SteamUgcGetItemInstallInfo, 2)                 \
    X("steam_ugc_get_item_update_info", F_SteamUgcGetItemUpdateInfo, 2)                   \
    X("steam_ugc_request_item_details", F_SteamUgcRequestItemDetails, 2)                  \
    X("steam_ugc_create_query_user", F_SteamUgcCreateQueryUser, 4)                        \
    X("steam_ugc_create_query_user_ex", F_SteamUgcCreateQueryUserEx, 7)                   \
    X("steam_ugc_create_query_all", F_SteamUgcCreateQueryAll, 3)                          \
    X("steam_ugc_create_query_all_ex", F_SteamUgcCreateQueryAllEx, 5)                     \
    X("steam_ugc_query_set_cloud_filename_filter", F_SteamUgcQuerySetCloudFilenameFilter, 2) \
    X("steam_ugc_query_set_match_any_tag", F_SteamUgcQuerySetMatchAnyTag, 2)              \
    X("steam_ugc_query_set_search_text", F_SteamUgcQuerySetSearchText, 2)                 \
    X("steam_ugc_query_set_ranked_by_trend_days", F_SteamUgcQuerySetRankedByTrendDays, 2) \
    X("steam_ugc_query_add_required_tag", F_SteamUgcQueryAddRequiredTag, 2)               \
    X("steam_ugc_query_add_excluded_tag", F_SteamUgcQueryAddExcludedTag, 2)               \
    X("steam_ugc_query_set_return_long_description", F_SteamUgcQuerySetReturnLongDescription, 2) \
    X("steam_ugc_query_set_return_total_only", F_SteamUgcQuerySetReturnTotalOnly, 2)      \
    X("steam_ugc_query_set_allow_cached_response", F_SteamUgcQuerySetAllowCachedResponse, 2) \
    X("steam_ugc_send_query", F_SteamUgcSendQuery, 1)

// Uses only the middle column: the row for steam_file_size becomes void
// F_SteamFileSize(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*). The first and last
// parameters have the same type, as do the two instances, so a definition that swaps them still
// compiles and links; the order has to be kept by hand. The macro supplies the semicolon itself,
// which is why the rows and the next line have none.
#define STEAM_DECLARE_BUILTIN(name, fn, argc) void fn(ScriptValue*, CInstance*, CInstance*, int, ScriptValue*);
// Declares the functions at global scope with external linkage. Their definitions must therefore
// stand outside any unnamed namespace, which is why steam_cloud.cpp closes its own before the
// first built-in and again after a helper further down. A definition with a different parameter
// list would count as a separate overload, and the declared function would stay undefined.
STEAM_BUILTIN_LIST(STEAM_DECLARE_BUILTIN)
#undef STEAM_DECLARE_BUILTIN
