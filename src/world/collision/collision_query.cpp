// The collision and placement queries over the target's lists or the collision tree. Tree
// searches carry their whole state in the query record handed to the callback, so one query
// can never disturb another's.
#include "world/collision/collision_query.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/memory/memory.h"
#include "core/system/console.h"
#include "world/collision/bbox.h"
#include "world/collision/collision_tree.h"
#include "world/instances/instance.h"
#include "world/instances/instance_links.h"
#include "world/instances/instance_pending.h"
#include "world/instances/object.h"
#include "world/collision/rtree.h"

namespace {

constexpr int32_t kAll = -3;

bool Live(const CInstance* instance)
{
    return !instance->i_marked && !instance->i_deactivated;
}

CInstance* ActiveHead()
{
    return g_InstanceWorld.activeHead ? g_InstanceWorld.activeHead() : nullptr;
}

// The pixel that holds a coordinate (saturating at the ends of the range).
int32_t Pixel(float v)
{
    return BBox_Truncate(std::floor(double(v)));
}

BoundingBox PixelBox(float x1, float y1, float x2, float y2)
{
    return {Pixel(std::min(x1, x2)), Pixel(std::min(y1, y2)), Pixel(std::max(x1, x2)), Pixel(std::max(y1, y2))};
}

BoundingBox Normalised(const BoundingBox& b)
{
    return {std::min(b.left, b.right), std::min(b.top, b.bottom), std::max(b.left, b.right),
            std::max(b.top, b.bottom)};
}

// A hit left out of the list would change the answer (a collision missed): a list that cannot
// grow ends the run.
void AddHit(CollisionHits* hits, CInstance* hit)
{
    if (!hits->Add(hit))
        MemoryManager::OnRefused();
}

// Takes a candidate that passed the test: true when the query is answered (no hit list).
bool Take(CInstance* candidate, CollisionHits* hits)
{
    if (hits == nullptr)
        return true;
    AddHit(hits, candidate);
    return false;
}

// Walks the target's list in order; the test decides each live candidate.
template <typename Test>
CInstance* WalkLists(CInstance* self, int32_t target, bool notMe, CollisionHits* hits, Test test)
{
    auto passes = [&](CInstance* c) { return !(notMe && c == self) && Live(c) && test(c); };
    if (target == kAll) {
        for (CInstance* c = ActiveHead(); c != nullptr;) {
            CInstance* next = c->i_next;
            if (passes(c) && Take(c, hits))
                return c;
            c = next;
        }
        return nullptr;
    }
    if (target >= kFirstInstanceId) {
        if (notMe && self != nullptr && self->i_id == target)
            return nullptr;
        CInstance* c = Instance_Find(target);
        return c != nullptr && passes(c) && Take(c, hits) ? c : nullptr;
    }
    CObjectDef* object = target >= 0 ? Object_Data(target) : nullptr;
    if (object == nullptr)
        return nullptr;
    for (auto* node = object->allInstances.First(); node != nullptr;) {
        auto* next = node->next;
        if (passes(node->item) && Take(node->item, hits))
            return node->item;
        node = next;
    }
    return nullptr;
}

// ---- tree searches ----

enum class Shape { Rectangle, Line, Place, Point };

struct TreeQuery {
    Shape shape;
    CInstance* self;
    int32_t target;
    bool precise;
    bool notMe;          // skip self
    bool skipSameId;     // skip instances with self's id (place_empty, place_free)
    bool solidOnly;
    float x1, y1, x2, y2;
    CollisionHits* hits;
    CInstance* result;
};

bool MatchesTarget(CInstance* c, int32_t target)
{
    if (target == kAll)
        return true;
    if (target >= kFirstInstanceId)
        return c->i_id == target;
    return c->i_objindex == target || (c->i_object != nullptr && c->i_object->IsDescendantOf(target));
}

bool ShapeTest(CInstance* c, const TreeQuery& q)
{
    switch (q.shape) {
    case Shape::Rectangle: return c->Collision_Rectangle(q.x1, q.y1, q.x2, q.y2, q.precise);
    case Shape::Line: return c->Collision_Line(q.x1, q.y1, q.x2, q.y2, q.precise);
    case Shape::Place: return c->Collision_Instance(q.self, true);
    case Shape::Point: return c->Collision_Point(q.x1, q.y1, true);
    }
    return false;
}

// Whether the entry is a hit of the query.
bool IsHit(CInstance* c, const TreeQuery& q)
{
    // A negative target other than all names no object; it reaches the tree only when a caller
    // hands it on untranslated, and finds nothing there.
    if (q.target < 0 && q.target != kAll)
        DebugConsole->Output(q.shape == Shape::Place ? "Not sure if this should happen\n"
                                                     : "not sure if this should happen\n");
    if (c->objectKind != OBJECT_INSTANCE || !Live(c) || !MatchesTarget(c, q.target))
        return false;
    if ((q.notMe && c == q.self) || (q.skipSameId && q.self != nullptr && c->i_id == q.self->i_id))
        return false;
    if (q.solidOnly && !c->i_solid)
        return false;
    return ShapeTest(c, q);
}

bool TreeCallback(CInstance* c, void* user)
{
    TreeQuery& q = *static_cast<TreeQuery*>(user);
    if (!IsHit(c, q))
        return true;
    if (q.hits == nullptr) {
        q.result = c;
        return false;
    }
    AddHit(q.hits, c);
    return true;
}

// Whether the tree holds any hit in the box (the search stops at the first).
bool AnyInTree(TreeQuery& q, const BoundingBox& box)
{
    RTree* tree = Collision_Tree();
    if (tree == nullptr)
        return false;
    TreeSearchGuard guard;
    tree->Search(tree->Root(), box, nullptr, TreeCallback, &q);
    return q.result != nullptr;
}

// The order of the target's list, read from the keys the instances carry: for all, the running
// room's active list (known when its head carries the list's mark; lists linked without keys
// are walked instead), for an object its all-instances list.
struct ListOrder {
    int32_t target;
    const void* list;   // target all: the list the keys belong to
    bool keyed;
};

ListOrder OrderOf(int32_t target)
{
    ListOrder order = {target, nullptr, true};
    if (target == kAll) {
        CInstance* head = ActiveHead();
        order.list = head != nullptr ? head->i_roomlist : nullptr;
        order.keyed = order.list != nullptr;
    }
    return order;
}

// Whether the target's list holds the instance (the tree found it, so it matches the target).
bool Listed(const ListOrder& order, const CInstance* c)
{
    if (order.target == kAll)
        return c->i_roomlist == order.list;
    return CObjectDef::ListsHold(c, order.target);
}

uint64_t Key(const ListOrder& order, const CInstance* c)
{
    return order.target == kAll ? c->i_activeorder : c->i_objectorder;
}

// The tree hands its hits over in its own order; the answer is the one the target's list walk
// meets first, and a hit list is filled in list order, so both searches answer alike. Hits the
// target's list does not hold are dropped (a lone hit without a hit list is the answer as it is).
CInstance* InListOrder(CInstance* self, TreeQuery& q, CollisionHits& found)
{
    if (found.count == 0)
        return nullptr;
    if (q.hits == nullptr && found.count == 1)
        return found.items[0];
    const ListOrder order = OrderOf(q.target);
    if (!order.keyed) {
        std::sort(found.items, found.items + found.count);
        auto wasFound = [&](CInstance* c) { return std::binary_search(found.items, found.items + found.count, c); };
        return WalkLists(self, q.target, false, q.hits, wasFound);
    }
    int32_t kept = 0;
    for (int32_t i = 0; i < found.count; ++i)
        if (Listed(order, found.items[i]))
            found.items[kept++] = found.items[i];
    auto before = [&](const CInstance* a, const CInstance* b) { return Key(order, a) < Key(order, b); };
    if (q.hits == nullptr)
        return kept > 0 ? *std::min_element(found.items, found.items + kept, before) : nullptr;
    std::sort(found.items, found.items + kept, before);
    for (int32_t i = 0; i < kept; ++i)
        if (i == 0 || found.items[i] != found.items[i - 1])
            AddHit(q.hits, found.items[i]);
    return nullptr;
}

// Searches the tree with the box; the answer (or the hit list) follows the target's list order.
CInstance* SearchTree(TreeQuery& q, const BoundingBox& box)
{
    RTree* tree = Collision_Tree();
    if (tree == nullptr)
        return nullptr;
    CollisionHits found;
    CollisionHits* wanted = q.hits;
    q.hits = &found;
    {
        TreeSearchGuard guard;
        tree->Search(tree->Root(), box, nullptr, TreeCallback, &q);
    }
    q.hits = wanted;
    return InListOrder(q.self, q, found);
}

// Whether the walk would find a hit: a hit the target's list holds, or a lone hit. The search
// stops at the first listed hit.
bool ListedHitInTree(TreeQuery& q, const BoundingBox& box)
{
    RTree* tree = Collision_Tree();
    if (tree == nullptr)
        return false;
    const ListOrder order = OrderOf(q.target);
    if (!order.keyed)
        return SearchTree(q, box) != nullptr;
    struct Seen {
        const TreeQuery* query;
        const ListOrder* order;
        int32_t hits;
        bool listed;
    } seen = {&q, &order, 0, false};
    auto callback = [](CInstance* c, void* user) {
        Seen& s = *static_cast<Seen*>(user);
        if (!IsHit(c, *s.query))
            return true;
        ++s.hits;
        s.listed = Listed(*s.order, c);
        return !s.listed;
    };
    TreeSearchGuard guard;
    tree->Search(tree->Root(), box, nullptr, callback, &seen);
    return seen.listed || seen.hits == 1;
}

TreeQuery MakeQuery(Shape shape, CInstance* self, int32_t target, bool precise, bool notMe, CollisionHits* hits)
{
    TreeQuery q = {};
    q.shape = shape;
    q.self = self;
    q.target = target;
    q.precise = precise;
    q.notMe = notMe;
    q.hits = hits;
    return q;
}

// Self's box at (x, y), after the tree is brought up to date.
BoundingBox PlacedBox(CInstance* self)
{
    Collision_UpdateDirty();
    if (self->i_bboxdirty)
        self->Compute_BoundingBox(true);
    return Normalised(self->i_bbox);
}

// Moves self to (x, y) for a placement test and back afterwards.
class TrialPosition {
public:
    TrialPosition(CInstance* self, float x, float y) : self_(self), x_(self->i_x), y_(self->i_y)
    {
        self_->SetPosition(x, y);
    }
    ~TrialPosition() { self_->SetPosition(x_, y_); }
    TrialPosition(const TrialPosition&) = delete;
    TrialPosition& operator=(const TrialPosition&) = delete;

private:
    CInstance* self_;
    float x_, y_;
};

// place_empty and place_free: the first instance self would meet at (x, y).
bool PlaceIsClear(CInstance* self, float x, float y, bool solidOnly)
{
    if (self == nullptr)
        return true;
    TrialPosition trial(self, x, y);
    if (Collision_TreeInUse()) {
        TreeQuery q = MakeQuery(Shape::Place, self, kAll, true, false, nullptr);
        q.skipSameId = true;
        q.solidOnly = solidOnly;
        return !AnyInTree(q, PlacedBox(self));
    }
    for (CInstance* c = ActiveHead(); c != nullptr; c = c->i_next)
        if (Live(c) && (!solidOnly || c->i_solid) && c->Collision_Instance(self, true))
            return false;
    return true;
}

CInstance* Extreme(float x, float y, int32_t target, bool nearest)
{
    CInstance* best = nullptr;
    float bestValue = nearest ? FLT_MAX : -1.0f;
    auto consider = [&](CInstance* instance) {
        if (!Live(instance))
            return;
        const float dx = instance->i_x - x;
        const float dy = instance->i_y - y;
        const float d = dx * dx + dy * dy;
        if (nearest ? d < bestValue : d > bestValue) {
            bestValue = d;
            best = instance;
        }
    };
    if (target == kAll) {
        for (CInstance* instance = ActiveHead(); instance != nullptr; instance = instance->i_next)
            consider(instance);
        return best;
    }
    CObjectDef* object = target >= 0 && target < kFirstInstanceId ? Object_Data(target) : nullptr;
    if (object == nullptr)
        return nullptr;
    for (auto* node = object->allInstances.First(); node != nullptr; node = node->next)
        consider(node->item);
    return best;
}

} // namespace

int32_t Collision_SearchMode(int32_t target, CObjectDef** object)
{
    if (object != nullptr)
        *object = nullptr;
    if (target >= kFirstInstanceId || !Collision_TreeInUse())
        return kSearchLists;
    if (target == kAll)
        return kSearchTree;
    CObjectDef* found = target >= 0 ? Object_Data(target) : nullptr;
    if (object != nullptr)
        *object = found;
    if (found == nullptr)
        return kSearchMissingObject;
    return found->allInstances.Count() < Collision_Tree()->RootLevel() ? kSearchLists : kSearchTree;
}

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notMe,
                                  CollisionHits* hits)
{
    return WalkLists(self, target, notMe, hits, [&](CInstance* c) { return c->Collision_Point(x, y, precise); });
}

CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notMe, CollisionHits* hits)
{
    const int32_t mode = Collision_SearchMode(target, nullptr);
    if (mode == kSearchMissingObject)
        return nullptr;
    if (mode == kSearchTree) {
        Collision_UpdateDirty();
        TreeQuery q = MakeQuery(Shape::Rectangle, self, target, precise, notMe, hits);
        q.x1 = x1, q.y1 = y1, q.x2 = x2, q.y2 = y2;
        return SearchTree(q, PixelBox(x1, y1, x2, y2));
    }
    return WalkLists(self, target, notMe, hits,
                     [&](CInstance* c) { return c->Collision_Rectangle(x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notMe, CollisionHits* hits)
{
    return WalkLists(self, target, notMe, hits,
                     [&](CInstance* c) { return c->Collision_Ellipse(x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                 bool precise, bool notMe, CollisionHits* hits)
{
    const int32_t mode = Collision_SearchMode(target, nullptr);
    if (mode == kSearchMissingObject)
        return nullptr;
    if (mode == kSearchTree) {
        // Every instance the segment can meet has a box that meets the segment's box; the
        // exact test of each decides. (A narrower cut of the tree's nodes along the segment
        // must never drop an instance the exact test takes, or the two searches would differ.)
        Collision_UpdateDirty();
        TreeQuery q = MakeQuery(Shape::Line, self, target, precise, notMe, hits);
        q.x1 = x1, q.y1 = y1, q.x2 = x2, q.y2 = y2;
        return SearchTree(q, PixelBox(x1, y1, x2, y2));
    }
    return WalkLists(self, target, notMe, hits, [&](CInstance* c) { return c->Collision_Line(x1, y1, x2, y2, precise); });
}

CInstance* Command_InstancePosition(float x, float y, int32_t target, CollisionHits* hits)
{
    return WalkLists(nullptr, target, false, hits, [&](CInstance* c) { return c->Collision_Point(x, y, true); });
}

bool Command_PositionMeeting(float x, float y, int32_t target)
{
    return Command_InstancePosition(x, y, target, nullptr) != nullptr;
}

bool Collision_PositionMeeting(float x, float y, int32_t target)
{
    const int32_t mode = Collision_SearchMode(target, nullptr);
    if (mode == kSearchMissingObject)
        return false;
    if (mode != kSearchTree)
        return Command_PositionMeeting(x, y, target);
    Collision_UpdateDirty();
    TreeQuery q = MakeQuery(Shape::Point, nullptr, target, true, false, nullptr);
    const int32_t px = Pixel(x), py = Pixel(y);
    q.x1 = float(px);
    q.y1 = float(py);
    return AnyInTree(q, BoundingBox{px, py, px, py});
}

CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target, CollisionHits* hits)
{
    if (self == nullptr)
        return nullptr;
    const int32_t mode = Collision_SearchMode(target, nullptr);
    if (mode == kSearchMissingObject)
        return nullptr;
    TrialPosition trial(self, x, y);
    if (mode == kSearchTree) {
        TreeQuery q = MakeQuery(Shape::Place, self, target, true, false, hits);
        return SearchTree(q, PlacedBox(self));
    }
    return WalkLists(self, target, false, hits, [&](CInstance* c) { return c->Collision_Instance(self, true); });
}

bool Command_PlaceMeeting(CInstance* self, float x, float y, int32_t target)
{
    if (self == nullptr)
        return false;
    const int32_t mode = Collision_SearchMode(target, nullptr);
    if (mode != kSearchTree)
        return Command_InstancePlace(self, x, y, target, nullptr) != nullptr;
    TrialPosition trial(self, x, y);
    TreeQuery q = MakeQuery(Shape::Place, self, target, true, false, nullptr);
    return ListedHitInTree(q, PlacedBox(self));
}

bool Command_PlaceEmpty(CInstance* self, float x, float y)
{
    return PlaceIsClear(self, x, y, false);
}

bool Command_PlaceFree(CInstance* self, float x, float y)
{
    return PlaceIsClear(self, x, y, true);
}

int32_t Command_InstanceNumber(int32_t target)
{
    if (target >= kFirstInstanceId) {
        const CInstance* instance = Instance_Find(target);
        return instance != nullptr && Live(instance) ? 1 : 0;
    }
    int32_t count = 0;
    if (target == kAll) {
        for (CInstance* instance = ActiveHead(); instance != nullptr; instance = instance->i_next)
            count += Live(instance);
        return count;
    }
    CObjectDef* object = target >= 0 ? Object_Data(target) : nullptr;
    if (object == nullptr)
        return 0;
    for (auto* node = object->allInstances.First(); node != nullptr; node = node->next)
        count += Live(node->item);
    for (int32_t i = 0; i < g_ObjectChanges.count; ++i) {
        const CInstance* changed = g_ObjectChanges.items[i];
        count += changed->i_objindex == target && Live(changed);
    }
    return count;
}

CInstance* Command_InstanceNearest(float x, float y, int32_t target)
{
    return Extreme(x, y, target, true);
}

CInstance* Command_InstanceFurthest(float x, float y, int32_t target)
{
    return Extreme(x, y, target, false);
}
