// The families of built-ins that answer for services outside the game: links and cloud saving,
// advertising, the social network, analytics, phone tiles, the extension placeholders, push
// notifications, the console and store names and the Windows 8 names. Each registrar enters
// its names in their fixed order.
#pragma once

// cloud_file_save .. url_get_domain.
void Services_RegisterCloudAndLinks();
// Quon_EnableAds .. shop_leave_rating.
void Services_RegisterAdvertising();
// Quon_GetSessionKey.
void Services_RegisterSessionKey();
// facebook_init .. facebook_request_publish_permissions.
void Services_RegisterSocial();
// analytics_event, analytics_event_ext and the phone tiles.
void Services_RegisterAnalyticsAndTiles();
// extension_stubfunc_real, extension_stubfunc_string.
void Services_RegisterExtensionPlaceholders();
// The console and store families, every name answering -1.
void Services_RegisterConsoleNames();
// The Push family ("InitPushFunctions..." on the start-up log).
void InitPushFunctions();
// The Windows 8 names on their one stub.
void Function_Win8_Init();
