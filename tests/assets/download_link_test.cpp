// Image downloads go through the networking layer's link. Without a networking layer the
// add still answers its slot, which stays empty, and the request made for the download is
// not left behind (the leak-checked build shows it).
#include <gtest/gtest.h>

#include "assets/background_table.h"
#include "assets/sprite_loading.h"
#include "assets/sprite_table.h"
#include "platform/system/http_get.h"

TEST(DownloadLink, AddsFromWebAddressesWithoutANetworkLayerKeepTheirSlotAndLeaveNothing)
{
    const HttpGetLink saved = g_HttpGetLink;
    g_HttpGetLink = {};
    EXPECT_GE(Sprite_Add("http://127.0.0.1:9/a.png", 1, false, false, false, false, 0, 0), 0);
    EXPECT_GE(Background_Add("http://127.0.0.1:9/b.png", false, false, false), 0);
    EXPECT_EQ(HttpGetLink_Start("http://127.0.0.1:9/c.png", 5, nullptr, nullptr, nullptr), nullptr);
    Sprite_Free();
    Background_Free();
    g_HttpGetLink = saved;
}
