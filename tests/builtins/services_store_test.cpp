// The purchase layer in process: the product and purchase records read from store JSON and
// game maps and written into maps, and the store driven through the back end's entry points
// (events handled in the asynchronous step, the purchase slot rules, consumption, restore,
// malformed texts, an event posted from another thread) with the built-ins reading the tables.
#include "builtins/builtin_call_support.h"

#include <climits>
#include <thread>

#include <json-c/json.h>

#include "data/ds_map.h"
#include "data/ds_native.h"
#include "data/ds_tables.h"
#include "services/iap_store.h"

namespace {

// Looks up one entry for the checks below. A map that doesn't exist and a key that isn't in it
// both give null. The key value is built only for the search and released straight after, before
// the entry is looked at. The pointer leads to the entry itself, so read it before the map is
// written again or destroyed.
const ScriptValue* Entry(int32_t map, const char* key)
{
    CDS_Map* m = DsMap_Get(map);
    if (m == nullptr)
        return nullptr;
    ScriptValue k;
    InitValueString(&k, key);
    const CDS_MapEntry* e = m->Find(k);
    ReleaseValue(k);
    return e ? &e->value : nullptr;
}

std::string TextAt(int32_t map, const char* key)
{
    const ScriptValue* v = Entry(map, key);
    if (v == nullptr)
        return "<none>";
    return ValueKind(*v) == VALUE_STRING && v->str && v->str->text ? v->str->text : "<not text>";
}

// A missing or non-real entry gives -12345, so a check for 0, such as the one on "verified", can't
// pass just because the key was never written.
double RealAt(int32_t map, const char* key)
{
    const ScriptValue* v = Entry(map, key);
    return v && ValueKind(*v) == VALUE_REAL ? v->real : -12345;
}

// The caller owns the returned object and gives it back with json_object_put. Text that json-c
// can't parse comes back as null.
json_object* Parse(const char* text) { return json_tokener_parse(text); }

TEST(PurchaseRecords, FilledFromMapsAndJSONAndWrittenToMaps)
{
    struct ProductCase {
        const char* what;
        std::vector<std::pair<const char*, ScriptValue>> map;
        const char* json;
        const char* field;   // "price" or "type"
        const char* expected;
    };
    // The case table below takes copies of these values, so the three strings are held until the
    // loop is over and then released once. The real has nothing to release.
    ScriptValue real099, dollars, consumable, durable;
    SetReal(real099, 0.99);
    InitValueString(&dollars, "$0.99");
    InitValueString(&consumable, "consumable");
    InitValueString(&durable, "durable");
    // The two sources treat numbers differently: a real 0.99 in a map becomes the text "0.99",
    // while the number 1.5 in JSON leaves the price unset. The row with both itemType and type
    // gives "durable", so type wins even though itemType was added first.
    const ProductCase cases[] = {
        {"a real price has two decimals", {{"price", real099}}, nullptr, "price", "0.99"},
        {"a string price stays as it is", {{"price", dollars}}, nullptr, "price", "$0.99"},
        {"itemType stands in for type", {{"itemType", consumable}}, nullptr, "type", "consumable"},
        {"type wins over itemType", {{"itemType", consumable}, {"type", durable}}, nullptr, "type", "durable"},
        {"a JSON number is no price", {}, R"({"price": 1.5, "TITLE": "x"})", "price", "<absent>"},
        {"JSON names in any case", {}, R"({"PRODUCTID": "p", "Type": "t"})", "type", "t"},
    };
    // A row with JSON text is read from JSON, a row without it from a map built on the spot. In
    // both branches the source is destroyed before the field is compared, so the product has to
    // keep its own copy of the text.
    for (const ProductCase& c : cases) {
        IAPProduct p;
        if (c.json) {
            json_object* o = Parse(c.json);
            p.ReadFromJSON(o);
            json_object_put(o);
        } else {
            const int32_t map = DsMap_Create();
            for (const auto& [key, value] : c.map)
                DsMap_AddValue(map, key, &value);
            p.ReadFromMap(map);
            DsMap_Destroy(map);
        }
        // Only the word "price" picks the price; another word picks the type. A field that was
        // never set shows as "<absent>", which is different from one set to an empty text.
        const IapText& field = std::string(c.field) == "price" ? p.price : p.type;
        EXPECT_EQ(field.value_or("<absent>"), c.expected) << c.what;
    }
    for (ScriptValue* v : {&dollars, &consumable, &durable})
        ReleaseValue(*v);

    // A product with only an id writes exactly "id" and "verified".
    IAPProduct only;
    only.id = "coins";
    const int32_t map = DsMap_Create();
    // This extra entry shows that writing a product replaces the map's contents. If the write only
    // added to them, the size would be 3 instead of 2.
    DsMap_AddReal(map, "stale", 1);
    only.WriteToMap(map);
    EXPECT_EQ(DsMap_Get(map)->Size(), 2);
    EXPECT_EQ(TextAt(map, "id"), "coins");
    EXPECT_EQ(RealAt(map, "verified"), 0);

    // A new purchase: status -2, time 0, response 0, empty texts.
    IAPPurchase fresh;
    fresh.WriteToMap(map);
    EXPECT_EQ(DsMap_Get(map)->Size(), 8);
    EXPECT_EQ(RealAt(map, "status"), -2);
    EXPECT_EQ(RealAt(map, "time"), 0);
    EXPECT_EQ(RealAt(map, "response"), 0);
    EXPECT_EQ(TextAt(map, "order"), "");
    DsMap_Destroy(map);

    struct PurchaseCase {
        const char* json;
        int32_t index;
        const char* order;
        int32_t time;
    };
    // The index column is what ReadFromJSON returns: purchaseIndex, or -1 when the text has none.
    // A numeric order id is taken as text, so 12 becomes "12", while null leaves it unset. Times
    // are cut to whole numbers and held within int32: 99.9 gives 99, 1e12 gives INT_MAX, -1e12
    // gives INT_MIN and NaN gives 0.
    const PurchaseCase purchases[] = {
        {R"({"ORDERID": "o1"})", -1, "o1", 0},
        {R"({"purchaseIndex": 3, "orderId": 12, "purchaseTime": 99.9})", 3, "12", 99},
        {R"({"purchaseTime": 1e12})", -1, "<absent>", INT_MAX},
        {R"({"purchaseTime": -1e12})", -1, "<absent>", INT_MIN},
        {R"({"purchaseTime": NaN, "orderId": null})", -1, "<absent>", 0},
    };
    for (const PurchaseCase& c : purchases) {
        IAPPurchase p;
        json_object* o = Parse(c.json);
        // NaN is not standard JSON and gets this far only because json-c's default parser accepts
        // it. Stopping here tells a text the parser refused from one the record read wrongly.
        ASSERT_NE(o, nullptr) << c.json;
        EXPECT_EQ(p.ReadFromJSON(o), c.index) << c.json;
        json_object_put(o);
        EXPECT_EQ(p.orderId.value_or("<absent>"), c.order) << c.json;
        EXPECT_EQ(p.purchaseTime, c.time) << c.json;
    }
}

// Runs each test on a freshly reset store, because the store's state and tables are global to the
// process. The store is reset after the base set-up and again before the base tear-down, so it is
// cleared while the base environment still exists.
class PurchaseStore : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        IAP_Reset();
    }
    void TearDown() override
    {
        IAP_Reset();
        BuiltinTest::TearDown();
    }
    // The asynchronous step's purchase events; what they printed.
    std::string Process()
    {
        // googletest allows one stdout capture at a time, so this helper and Printed must not be
        // called while a test has its own capture open.
        testing::internal::CaptureStdout();
        IAP_ProcessEvents();
        return testing::internal::GetCapturedStdout();
    }
    // Returns the printed text and hands the built-in's numeric answer back through the optional
    // pointer, so one call can be checked for both.
    std::string Printed(const char* name, std::vector<ScriptValue> args, double* answer = nullptr)
    {
        testing::internal::CaptureStdout();
        const double r = Real(name, std::move(args));
        if (answer)
            *answer = r;
        return testing::internal::GetCapturedStdout();
    }
    // A product list of two maps, activated, then the store made ready by the back end.
    void ActivateReady()
    {
        const int32_t list = DsList_Create();
        for (const char* id : {"coins", "gems"}) {
            const int32_t m = DsMap_Create();
            DsMap_AddString(m, "id", id);
            DsList_AddMap(list, m);
        }
        EXPECT_EQ(Real("iap_activate", {R(list)}), 0);
        // The list goes before the store is used. Later calls still find "coins" and "gems", so
        // the product table can't depend on the script's list.
        DsList_Destroy(list);
        // The state goes from 0 after activation to -1 once the platform's own answer is handled,
        // then to 1 after the posted status 0. Each change is checked after its own step, so an
        // event that did nothing would show up at once.
        EXPECT_EQ(IAPStoreState, 0);
        Process();   // this platform's back end: unavailable
        EXPECT_EQ(IAPStoreState, -1);
        IAP_OnStoreStatus(0);
        Process();
        EXPECT_EQ(IAPStoreState, 1);
    }
};

TEST_F(PurchaseStore, TheBackEndDrivesTheTablesThroughEvents)
{
    ActivateReady();
    // Details of an id not in the table append a verified product.
    IAP_OnProductDetails(R"({"productId": "sword", "title": "Sword", "price": "$1"})");
    Process();
    const int32_t map = DsMap_Create();
    EXPECT_EQ(Real("iap_product_details", {S("sword"), R(map)}), 1);
    EXPECT_EQ(RealAt(map, "verified"), 1);
    EXPECT_EQ(TextAt(map, "title"), "Sword");
    EXPECT_EQ(IAPStoreState, 1);   // a verified product asks the store nothing

    struct Step {
        const char* what;
        const char* purchase;   // posted, then handled
        int32_t slotFilled;
        size_t tableSize;
    };
    // The steps build on each other and must stay in this order. The first fills slot 0. The
    // second names no index but matches order o1, so it overwrites slot 0 and leaves its response
    // of 7. The third names slot 9, which isn't there, so gems is added as slot 1. The fourth
    // finds a gems purchase in slot 1 and replaces o2 with o3, keeping the size at 2.
    const Step steps[] = {
        {"the slot the request named", R"({"productId":"coins","orderId":"o1","purchaseToken":"t1","purchaseState":0,"purchaseIndex":0})", 0, 1},
        {"the same order id", R"({"productId":"coins","orderId":"o1","purchaseToken":"t1","purchaseState":0,"response":7})", 0, 1},
        {"a new product appends", R"({"productId":"gems","orderId":"o2","purchaseState":0,"purchaseIndex":9})", 1, 2},
        {"a purchased one of the same product", R"({"productId":"GEMS","orderId":"o3","purchaseState":0,"purchaseIndex":1})", 1, 2},
    };
    // Starts at -1 so that the 0 checked below can only be the built-in's answer. That 0 is the
    // slot the first step names in its purchaseIndex.
    double slot = -1;
    Printed("iap_acquire", {S("coins"), S("payload")}, &slot);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(IAPStoreState, 2);
    for (const Step& s : steps) {
        IAP_OnPurchase(s.purchase);
        Process();
        EXPECT_EQ(IAP_Purchases().size(), s.tableSize) << s.what;
        // A fatal check, because the code after the loop indexes slots 0 and 1 directly. The last
        // step needs slot 1 to exist, so passing it covers both.
        ASSERT_LT(size_t(s.slotFilled), IAP_Purchases().size()) << s.what;
        EXPECT_EQ(IAPStoreState, 1) << s.what;
    }
    EXPECT_EQ(IAP_Purchases()[0]->response, 7);
    EXPECT_EQ(*IAP_Purchases()[1]->orderId, "o3");   // productId compared in any case against slot 1
    EXPECT_EQ(Real("iap_is_purchased", {S("coins")}), 1);
    EXPECT_EQ(Real("iap_purchase_details", {S("o1"), R(map)}), 1);
    EXPECT_EQ(TextAt(map, "token"), "t1");
    EXPECT_EQ(Real("iap_purchase_details", {S("nope"), R(map)}), 0);

    // Consumed as "TRUE": the matching purchase goes and its slot is taken again.
    IAP_OnConsume(R"({"productId":"coins","token":"t1","consumed":"TRUE"})");
    EXPECT_EQ(Process(), "BILLING(R): Product coins has been consumed\nBILLING(R): Invalidating purchase 0\n");
    EXPECT_EQ(Real("iap_is_purchased", {S("coins")}), 0);
    // The answer is 0 and not 2: the slot freed by coins is used before the table grows, even for
    // a different product.
    EXPECT_EQ(Real("iap_acquire", {S("gems"), S("")}), 0);

    // Restore: state 3 until the back end says it finished.
    IAPStoreState = 1;
    EXPECT_EQ(Real("iap_restore_all", {}), 0);
    EXPECT_EQ(IAPStoreState, 3);
    IAP_OnRestore(1);
    Process();
    EXPECT_EQ(IAPStoreState, 1);

    // A text that does not parse is printed and dropped: no event follows.
    testing::internal::CaptureStdout();
    // Both messages are captured without a processing step, so the texts are parsed when the back
    // end posts them and not when events are handled. The empty text leaves nothing after the
    // final space of its message.
    IAP_OnPurchase("{not json");
    IAP_OnConsume("");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "BILLING: FATAL ERROR Purchase data malformed {not json\nBILLING: FATAL ERROR Consume data malformed \n");
    EXPECT_EQ(Process(), "");

    // An event posted from another thread is handled by the next step.
    IAPStoreState = 2;
    // The join ends the thread before the step runs, so the event is certain to be waiting.
    // Without it the check would depend on timing.
    std::thread([] { IAP_OnStoreStatus(0); }).join();
    Process();
    EXPECT_EQ(IAPStoreState, 1);
    DsMap_Destroy(map);
}

TEST_F(PurchaseStore, RequestsAreRoutedByTheStoreState)
{
    struct Case {
        int32_t state;
        const char* name;
        std::vector<ScriptValue> args;
        const char* printed;
        int32_t after;
    };
    // A product to name: the table as activation leaves it.
    const int32_t list = DsList_Create();
    const int32_t m = DsMap_Create();
    DsMap_AddString(m, "id", "coins");
    DsList_AddMap(list, m);
    Real("iap_activate", {R(list)});
    DsList_Destroy(list);
    // States -1 and -2 drop a request, 0 and 2 keep it for later, and 1 carries it out. State 3
    // lets the consume through without a message. A product number with no product behind it, such
    // as 5, is reported as -1. The order of the two deferred rows matters, because the end of the
    // test expects the acquire to run before the consume.
    const Case cases[] = {
        {-1, "iap_consume", {S("coins")}, "BILLING: Request ignored; Store is not available\n", -1},
        {-2, "iap_restore_all", {}, "BILLING: Request ignored; Store is not available\n", -2},
        {0, "iap_acquire", {S("coins"), S("")}, "BILLING: Request deferred, store isn't available right now\n", 0},
        {2, "iap_consume", {R(0)}, "BILLING: Request deferred, store isn't available right now\n", 2},
        {1, "iap_activate", {S("{}")}, "BILLING: Activate request ignored; Store has already loaded\n", 1},
        {3, "iap_consume", {S("coins")}, "", 3},
        {1, "iap_acquire", {S("nothing"), S("")}, "BILLING(R): Error, product nothing does not exist\n", 1},
        {1, "iap_consume", {R(5)}, "BILLING(R): Error, product -1 does not exist\n", 1},
    };
    for (const Case& c : cases) {
        // Each row sets its own state, so the rows don't depend on the state left by the one
        // before. The deferred requests do stay queued across rows.
        IAPStoreState = c.state;
        EXPECT_EQ(Printed(c.name, c.args), c.printed) << c.name << " in state " << c.state;
        EXPECT_EQ(IAPStoreState, c.after) << c.name;
    }
    // The two deferred requests go one per ready step, oldest first.
    IAPStoreState = 0;
    IAP_OnStoreStatus(0);
    EXPECT_EQ(Process(), "BILLING: Executing deferred request=1\n");
    EXPECT_EQ(IAPStoreState, 2);
    // The deferred acquire has put the store in state 2, so the consume must wait. The restore
    // event makes the store ready again, and the next step runs the second request.
    IAP_OnRestore(0);
    EXPECT_EQ(Process(), "BILLING: Executing deferred request=2\n");
}

TEST_F(PurchaseStore, ActivationFromJSONTextNamesProductsByTheirMembers)
{
    // The objects have no id member, so the member name becomes the product's id. No event is
    // processed in this test: listing products and reading their details work straight after
    // activation, before the store is ready.
    Real("iap_activate", {S(R"({"coins": {"title": "Coins"}, "gems": {"title": "Gems"}})")});
    const int32_t list = DsList_Create();
    EXPECT_EQ(Real("iap_enumerate_products", {R(list)}), 0);
    ASSERT_EQ(g_DsLists.Get(list)->Size(), 2);
    const int32_t map = DsMap_Create();
    EXPECT_EQ(Real("iap_product_details", {S("gems"), R(map)}), 1);
    EXPECT_EQ(TextAt(map, "title"), "Gems");
    DsMap_Destroy(map);
    DsList_Destroy(list);
    testing::internal::CaptureStdout();
    // List 999 was never made. Only part of the message is searched for, since the script error
    // may have other text around it.
    Real("iap_enumerate_products", {R(999)});
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Data structure with index does not exist."), std::string::npos);
}

}  // namespace
