// Reading skeleton data from the editor's JSON export: the version (only this generation's
// files are read), bones (each after its parent), slots, IK, transform and path constraints,
// skins (as an object of skins or as a list of named skins with their skin-only bones and
// constraints), events and animations. The text is not trusted: every name must resolve and
// every count must agree, and each record is owned by the data before it is read into, so a
// refusal part-way frees everything. Unknown fields are skipped.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "assets/skeleton/json_read.h"

using namespace skjson;

namespace {

// The nesting depth handed to the JSON parser; text nested deeper is a parse error, which bounds
// how deep the tree can get.
constexpr int kMaxDepth = 64;

// Files of another major version reuse keys with other meanings: they are refused. The
// version is the skeleton section's "version", or failing that any of its texts shaped like
// one (the editor writes it under its own name).
void CheckVersion(json_object* skeleton)
{
    // A file without a skeleton section is not refused here; there is simply no version to check.
    if (skeleton == nullptr || !json_object_is_type(skeleton, json_type_object))
        return;
    std::string version = Str(skeleton, "version");
    if (version.empty()) {
        json_object_object_foreach(skeleton, key, value)
        {
            const char* text = json_object_is_type(value, json_type_string) ? json_object_get_string(value) : "";
            // A text such as "3.8.99" counts as a version: it starts with a digit and has a dot.
            // The hash is left out because it could look the same by chance. The loop does not
            // stop at a match, so the last one wins.
            if (std::strcmp(key, "hash") != 0 && text[0] >= '0' && text[0] <= '9' && std::strchr(text, '.'))
                version = text;
        }
    }
    // atoi stops at the first dot, so "3.8.99" gives 3 and passes while "4.0" gives 4 and is
    // refused. When no version was found the file is read on.
    if (!version.empty() && std::atoi(version.c_str()) != 3)
        throw Fail{"skeleton version " + version + " is not read (3.x only)"};
}

// Turns the bone name under `key` into its index in d->bones, so the bones must have been read
// already. An unknown name throws Fail, with `what` opening the message.
int32_t Bone(const SkData* d, json_object* o, const char* key, const char* what)
{
    const int32_t b = d->FindBone(Str(o, key));
    if (b < 0)
        throw Fail{std::string(what) + " not found: " + Str(o, key)};
    return b;
}

// Bone names of a list (or a single name).
std::vector<int32_t> Bones(const SkData* d, json_object* list, const std::string& constraint)
{
    std::vector<int32_t> out;
    if (list && json_object_is_type(list, json_type_string)) {
        const int32_t b = d->FindBone(json_object_get_string(list));
        if (b < 0)
            throw Fail{"Constraint bone not found: " + std::string(json_object_get_string(list))};
        out.push_back(b);
    }
    for (size_t i = 0; i < Len(list); ++i) {
        // json_object_get_string returns null for a JSON null, which must not reach std::string,
        // so an entry that is no string is looked up as an empty name.
        const char* name = json_object_is_type(At(list, i), json_type_string) ? json_object_get_string(At(list, i)) : "";
        const int32_t b = d->FindBone(name);
        if (b < 0)
            throw Fail{std::string("Constraint bone not found: ") + name};
        out.push_back(b);
    }
    // Code that applies constraints may rely on a first bone: SkIk_Apply reads bones[0] without a
    // check.
    if (out.empty())
        throw Fail{"constraint " + constraint + " constrains no bone"};
    return out;
}

// A mode named here wins over the flags. Any other text, or none, falls through to them:
// inheritRotation false with inheritScale left out gives kSkNoRotationOrReflection, and with both
// left out the mode is kSkNormal.
SkTransformMode Mode(json_object* b)
{
    const std::string mode = Str(b, "transform");
    if (mode == "onlyTranslation")
        return kSkOnlyTranslation;
    if (mode == "noRotationOrReflection")
        return kSkNoRotationOrReflection;
    if (mode == "noScale")
        return kSkNoScale;
    if (mode == "noScaleOrReflection")
        return kSkNoScaleOrReflection;
    // Early files say it with two flags instead.
    const bool rotation = Bool(b, "inheritRotation", true), scale = Bool(b, "inheritScale", true);
    return !rotation && !scale ? kSkOnlyTranslation : !rotation ? kSkNoRotationOrReflection : !scale ? kSkNoScale : kSkNormal;
}

void ReadBones(SkData* d, json_object* bones)
{
    for (size_t i = 0; i < Len(bones); ++i) {
        json_object* b = At(bones, i);
        // The bone is in the list before its fields are read, so `bd` refers into the vector and
        // holds only until the next bone is appended.
        d->bones.emplace_back();
        SkBoneData& bd = d->bones.back();
        bd.name = Str(b, "name");
        if (HasStr(b, "parent")) {
            bd.parent = d->FindBone(Str(b, "parent"));
            // FindBone sees just the bones read so far, including this one. The second test
            // refuses a bone that names itself, so the bone at index 2 can only have parent 0 or
            // 1. This keeps every parent ahead of its children and rules out cycles.
            if (bd.parent < 0 || bd.parent == int32_t(d->bones.size() - 1))
                throw Fail{"Parent bone not found: " + Str(b, "parent")};
        }
        bd.length = Num(b, "length", 0);
        bd.x = Num(b, "x", 0), bd.y = Num(b, "y", 0);
        bd.rotation = Num(b, "rotation", 0);
        // Scale defaults to 1 where the other numbers default to 0, as a missing scale must leave
        // the size unchanged.
        bd.scaleX = Num(b, "scaleX", 1), bd.scaleY = Num(b, "scaleY", 1);
        bd.shearX = Num(b, "shearX", 0), bd.shearY = Num(b, "shearY", 0);
        bd.mode = Mode(b);
        bd.skinRequired = Bool(b, "skin", false);
    }
    if (d->bones.empty())
        throw Fail{"the skeleton has no bones"};
}

void ReadSlots(SkData* d, json_object* slots)
{
    for (size_t i = 0; i < Len(slots); ++i) {
        json_object* s = At(slots, i);
        d->slots.emplace_back();
        SkSlotData& sd = d->slots.back();
        sd.name = Str(s, "name");
        // Needs ReadBones to have run; a slot whose bone is unknown refuses the file.
        sd.bone = Bone(d, s, "bone", "Slot bone");
        float c[4];
        // A slot without a colour is opaque white.
        Colour(Str(s, "color", "ffffffff"), c);
        sd.r = c[0], sd.g = c[1], sd.b = c[2], sd.a = c[3];
        sd.attachmentName = Str(s, "attachment");
        const std::string blend = Str(s, "blend");
        // A blend name not listed here falls back to normal instead of refusing the file.
        sd.blend = blend == "additive"   ? kSkBlendAdditive
                   : blend == "multiply" ? kSkBlendMultiply
                   : blend == "screen"   ? kSkBlendScreen
                                         : kSkBlendNormal;
    }
}

// A new constraint of a list with what every kind has: name, order, skin flag and bones.
template <class Data>
Data& NewConstraint(SkData* d, std::vector<Data>* list, json_object* o, json_object* bones)
{
    list->emplace_back();
    // The returned reference points into `list`, so a caller must finish with one constraint
    // before it asks for the next.
    Data& c = list->back();
    c.name = Str(o, "name");
    c.order = Int(o, "order", 0);
    c.skinRequired = Bool(o, "skin", false);
    // Comes after the name is set, because Bones puts that name in its message.
    c.bones = Bones(d, bones, c.name);
    return c;
}

// Constraints store indexes, so all bones and slots must be in `d` by now. Each kind keeps its own
// list in file order, and `order` is stored as read without sorting.
void ReadConstraints(SkData* d, json_object* root)
{
    json_object* ik = Get(root, "ik");
    for (size_t i = 0; i < Len(ik); ++i) {
        json_object* o = At(ik, i);
        SkIkData& c = NewConstraint(d, &d->ik, o, Get(o, "bones"));
        // Two bones must be listed parent first: bones 3 and 5 pass only if the parent of 5 is 3.
        // The two-bone solver takes the child's position directly in the parent's space, so a bone
        // in between would break it.
        if (c.bones.size() > 2 || (c.bones.size() == 2 && d->bones[size_t(c.bones[1])].parent != c.bones[0]))
            throw Fail{"IK constraint " + c.name + ": its bones are not one bone or a bone and its child"};
        c.target = Bone(d, o, "target", "IK target bone");
        c.mix = Num(o, "mix", 1);
        c.softness = Num(o, "softness", 0);
        // Kept as a sign because the solver multiplies the bend angle by it.
        c.bend = Bool(o, "bendPositive", true) ? 1 : -1;
        c.compress = Bool(o, "compress", false);
        c.stretch = Bool(o, "stretch", false);
        c.uniform = Bool(o, "uniform", false);
    }
    json_object* transforms = Get(root, "transform");
    for (size_t i = 0; i < Len(transforms); ++i) {
        json_object* o = At(transforms, i);
        // The bones may stand under "bones" or "bone"; Bones takes a list or a single name from
        // either.
        SkTransformData& c = NewConstraint(d, &d->transforms, o, Get(o, "bones") ? Get(o, "bones") : Get(o, "bone"));
        c.target = Bone(d, o, "target", "Transform constraint target bone");
        c.offsetRotation = Num(o, "rotation", 0);
        c.offsetX = Num(o, "x", 0), c.offsetY = Num(o, "y", 0);
        c.offsetScaleX = Num(o, "scaleX", 0), c.offsetScaleY = Num(o, "scaleY", 0);
        c.offsetShearY = Num(o, "shearY", 0);
        c.rotateMix = Num(o, "rotateMix", 1), c.translateMix = Num(o, "translateMix", 1);
        c.scaleMix = Num(o, "scaleMix", 1), c.shearMix = Num(o, "shearMix", 1);
        c.local = Bool(o, "local", false);
        c.relative = Bool(o, "relative", false);
    }
    json_object* paths = Get(root, "path");
    for (size_t i = 0; i < Len(paths); ++i) {
        json_object* o = At(paths, i);
        SkPathData& c = NewConstraint(d, &d->paths, o, Get(o, "bones"));
        // Unlike the other two kinds, a path constraint targets a slot, so it is looked up among
        // the slots and not the bones.
        c.targetSlot = d->FindSlot(Str(o, "target"));
        if (c.targetSlot < 0)
            throw Fail{"Path target slot not found: " + Str(o, "target")};
        // For all three modes an unknown or missing text picks the last choice: percent for the
        // position, length for the spacing and tangent for the rotation.
        c.positionMode = Str(o, "positionMode") == "fixed" ? kSkPositionFixed : kSkPositionPercent;
        const std::string spacing = Str(o, "spacingMode"), rotate = Str(o, "rotateMode");
        c.spacingMode = spacing == "fixed" ? kSkSpacingFixed : spacing == "percent" ? kSkSpacingPercent : kSkSpacingLength;
        // Chain scale is accepted in two spellings, with and without the space.
        c.rotateMode = rotate == "chain"                                  ? kSkRotateChain
                       : rotate == "chainScale" || rotate == "chain scale" ? kSkRotateChainScale
                                                                          : kSkRotateTangent;
        c.offsetRotation = Num(o, "rotation", 0);
        c.position = Num(o, "position", 0);
        c.spacing = Num(o, "spacing", 0);
        c.rotateMix = Num(o, "rotateMix", 1), c.translateMix = Num(o, "translateMix", 1);
    }
}

// The skin-only bones or constraints a skin names.
template <class Data>
void SkinList(json_object* skin, const char* key, const std::vector<Data>& all, std::vector<int32_t>* out)
{
    json_object* list = Get(skin, key);
    for (size_t i = 0; i < Len(list); ++i) {
        const char* name = json_object_is_type(At(list, i), json_type_string) ? json_object_get_string(At(list, i)) : "";
        // The index found is a position in `all`, so that list must be complete before any skin is
        // read. If names repeat, the first one is taken.
        size_t k = 0;
        while (k < all.size() && all[k].name != name)
            ++k;
        if (k == all.size())
            throw Fail{std::string("Skin ") + key + " not found: " + name};
        out->push_back(int32_t(k));
    }
}

void ReadSkin(SkData* d, const std::string& name, json_object* slots, json_object* lists, const SkAtlas* atlas,
              std::vector<PendingLink>* links)
{
    auto* skin = new SkSkin;
    // Handed to `d` before anything can throw Fail, so a refusal further down frees the skin and
    // the attachments it already holds.
    d->skins.push_back(skin);
    skin->name = name;
    if (name == "default")
        d->defaultSkin = skin;
    // Null when the skins come as an object, a form that carries no lists of bones or constraints.
    if (lists) {
        SkinList(lists, "bones", d->bones, &skin->bones);
        SkinList(lists, "ik", d->ik, &skin->ik);
        SkinList(lists, "transform", d->transforms, &skin->transforms);
        SkinList(lists, "path", d->paths, &skin->paths);
    }
    if (slots == nullptr || !json_object_is_type(slots, json_type_object))
        return;
    json_object_object_foreach(slots, slotName, attachments)
    {
        // The slot is resolved before its value is looked at, so an unknown slot refuses the file
        // even if it holds no attachments.
        const int32_t slot = d->FindSlot(slotName);
        if (slot < 0)
            throw Fail{std::string("Skin slot not found: ") + slotName};
        if (!json_object_is_type(attachments, json_type_object))
            continue;
        json_object_object_foreach(attachments, attachmentName, a)
        {
            // ReadAttachment may give null, and then no entry is made. Otherwise the entry takes
            // ownership and ~SkSkin deletes the attachment.
            if (SkAttachment* made = ReadAttachment(d, slot, attachmentName, a, atlas, links))
                skin->entries.push_back({slot, made});
        }
    }
}

// The order of the steps matters, since names are resolved to indexes as they are met: bones, then
// slots, then constraints, then skins, which refer to all three. Animations come last, when
// everything else is in place.
void Read(SkData* d, json_object* root, const SkAtlas* atlas)
{
    if (!json_object_is_type(root, json_type_object))
        throw Fail{"the skeleton text is not a JSON object"};
    CheckVersion(Get(root, "skeleton"));
    ReadBones(d, Get(root, "bones"));
    ReadSlots(d, Get(root, "slots"));
    ReadConstraints(d, root);
    // Gathered over all skins and passed to FinishMeshes once, after the last skin, so that the
    // skins' entries all exist by then.
    std::vector<PendingLink> links;
    json_object* skins = Get(root, "skins");
    if (skins && json_object_is_type(skins, json_type_object)) {
        // In this form the key is the skin's name and the value its slots. In the list form below,
        // each skin carries its own name, its slots under "attachments" and its lists beside them.
        json_object_object_foreach(skins, skinName, skinSlots) ReadSkin(d, skinName, skinSlots, nullptr, atlas, &links);
    } else {
        for (size_t i = 0; i < Len(skins); ++i)
            ReadSkin(d, Str(At(skins, i), "name"), Get(At(skins, i), "attachments"), At(skins, i), atlas, &links);
    }
    FinishMeshes(d, &links);
    if (json_object* events = Map(root, "events")) {
        json_object_object_foreach(events, eventName, e)
        {
            d->events.push_back(new SkEventData);
            // Stored in `d` first and filled afterwards, so the event is freed with `d` if a later
            // step throws.
            SkEventData* ed = d->events.back();
            ed->name = eventName;
            ed->intValue = Int(e, "int", 0);
            ed->floatValue = Num(e, "float", 0);
            // Kept apart from the value, so that an event with an empty string can be told from
            // one with none.
            ed->hasString = HasStr(e, "string");
            ed->stringValue = Str(e, "string");
        }
    }
    if (json_object* anims = Map(root, "animations")) {
        // A single count for the whole file: every animation gets a pointer to the same budget,
        // not a fresh one each.
        size_t budget = kMaxKeyedValues;
        json_object_object_foreach(anims, animName, a) d->animations.push_back(ReadAnimation(d, animName, a, &budget));
    }
}

}  // namespace

// The skin owns its attachments through its entries, so an attachment may appear in one entry
// only, or it would be deleted twice.
SkSkin::~SkSkin()
{
    for (SkSkinEntry& e : entries)
        delete e.attachment;
}

// Searches the entries in order and returns the first match, or null. The attachment stays owned
// by the skin.
SkAttachment* SkSkin::Find(int32_t slot, const std::string& name) const
{
    for (const SkSkinEntry& e : entries)
        if (e.slot == slot && e.attachment->name == name)
            return e.attachment;
    return nullptr;
}

// Skins, events and animations are held by raw pointer and freed here; bones, slots and
// constraints are held by value and go with their vectors. defaultSkin is left alone because it is
// also in `skins`.
SkData::~SkData()
{
    for (SkSkin* s : skins)
        delete s;
    for (SkEventData* e : events)
        delete e;
    for (SkAnimation* a : animations)
        delete a;
}
// Gives the index in file order, the first one for a repeated name, or -1. While ReadBones is
// running it sees only the bones added so far.
int32_t SkData::FindBone(const std::string& name) const
{
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == name)
            return int32_t(i);
    return -1;
}

int32_t SkData::FindSlot(const std::string& name) const
{
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].name == name)
            return int32_t(i);
    return -1;
}

// Returns a pointer that `d` still owns, or null if no animation has that name.
SkAnimation* SkData::FindAnimation(const std::string& name) const
{
    for (SkAnimation* a : animations)
        if (a->name == name)
            return a;
    return nullptr;
}

SkSkin* SkData::FindSkin(const std::string& name) const
{
    for (SkSkin* s : skins)
        if (s->name == name)
            return s;
    return nullptr;
}

// The caller owns the result and must delete it. On failure it is null and the reason is in
// `*error`, so `error` must not be null; on success `*error` is left untouched.
SkData* SkData_ReadJson(const char* text, size_t length, const SkAtlas* atlas, std::string* error)
{
    if (text == nullptr) {
        *error = "no skeleton text";
        return nullptr;
    }
    json_tokener* tok = json_tokener_new_ex(kMaxDepth);
    if (tok == nullptr) {
        *error = "out of memory";
        return nullptr;
    }
    // The parser takes its length as an int, so longer text is turned away here; the cast would
    // otherwise give a wrong, possibly negative, length.
    json_object* root = length > 0x7FFFFFFF ? nullptr : json_tokener_parse_ex(tok, text, int(length));
    // Text that breaks off early is refused too: the tokener then reports that it wants more
    // input, which is not success. A bare JSON null also ends here, since its root is a null
    // pointer.
    if (root == nullptr || json_tokener_get_error(tok) != json_tokener_success) {
        *error = std::string("Invalid JSON: ") + json_tokener_error_desc(json_tokener_get_error(tok));
        json_object_put(root);
        json_tokener_free(tok);
        return nullptr;
    }
    json_tokener_free(tok);
    auto* d = new SkData;
    try {
        Read(d, root, atlas);
    } catch (const Fail& f) {
        *error = f.why;
        // Each record was attached to `d` before it was filled, so this one delete frees
        // everything read up to the failure.
        delete d;
        d = nullptr;
    }
    // Reached after success and refusal alike. It has to follow Read, because the json_object
    // pointers used there are borrowed from this root.
    json_object_put(root);
    return d;
}
