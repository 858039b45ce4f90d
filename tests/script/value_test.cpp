// Copy and release rules, string holders and kind names.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

#include "core/memory/memory.h"
#include "script/object_base.h"
#include "script/script_ref.h"
#include "script/value.h"

namespace {

// Checks the script value as a 16-byte record: copies that share a string holder by count, a
// pointer deleted through one owning value, and refused allocations. Most cases start from
// Undefined(), so a setter that first releases the old content finds nothing to free.
// CountedPointee counts its living instances, which makes a delete inside ReleaseValue visible as
// a change of live. The sharing test also compares the memory manager's total before and after, so
// a leaked holder or text would show.
struct CountedPointee : OwnedPointee {
    static inline int live = 0;
    CountedPointee() { ++live; }
    ~CountedPointee() override { --live; }
};

ScriptValue Undefined() {
    ScriptValue v;
    SetUndefined(v);
    return v;
}

TEST(ScriptValue, IsSixteenBytesWithPayloadFlagsKind) {
    EXPECT_EQ(sizeof(ScriptValue), 16u);
    EXPECT_EQ(offsetof(ScriptValue, flags), 8u);
    EXPECT_EQ(offsetof(ScriptValue, kind), 12u);
}

TEST(ScriptValue, StringSharedByThreeCopiesLivesUntilTheLastRelease) {
    // Taken before the first string exists, so the equal total at the end proves that both holder
    // and text were freed.
    int64_t bytes = MemoryManager::GetTotalMemory();
    ScriptValue a = Undefined(), b = Undefined(), c = Undefined(), d = Undefined();
    SetValueString(&a, "hello");
    CopyValue(b, a);
    CopyValue(c, a);
    CopyValue(d, a);
    ReleaseValue(a);
    ReleaseValue(b);
    ReleaseValue(c);
    // One set and three copies make four references, and three releases leave 4 - 3 = 1. The
    // assert stops the test before the next lines read through a holder with a wrong count.
    ASSERT_EQ(d.str->refCount, 1);
    EXPECT_STREQ(d.str->text, "hello");
    EXPECT_EQ(d.str->length, 5);
    ReleaseValue(d);
    // A release also resets kind and payload, so no stale pointer stays behind in the value.
    EXPECT_EQ(d.kind, VALUE_UNDEFINED);
    EXPECT_EQ(d.i64, 0);
    EXPECT_EQ(MemoryManager::GetTotalMemory(), bytes);
}

TEST(ScriptValue, SetValueStringAcceptsTheTextOfItsOwnString) {
    ScriptValue v = Undefined();
    SetValueString(&v, "self");
    // The argument points into the holder being replaced, so the new text must be copied before
    // that holder is released.
    SetValueString(&v, v.str->text);   // the old holder is freed by the release
    EXPECT_STREQ(v.str->text, "self");
    // A null text still gives the value a holder, so v.str can be read.
    SetValueString(&v, nullptr);
    EXPECT_EQ(v.str->text, nullptr);
    EXPECT_EQ(v.str->length, 0);
    ReleaseValue(v);
}

TEST(ScriptValue, SetValueStringFromHolderKeepsTheKeepersText) {
    RefCountedString* caption = NewRefCountedString("Score: ");
    ScriptValue v = Undefined();
    SetValueStringFromHolder(&v, caption);
    EXPECT_EQ(caption->refCount, 2);
    // One reference is gained and v's old one dropped, so the count stays at 2: the test's own and
    // v's.
    SetValueStringFromHolder(&v, caption);   // again: v held the same holder
    EXPECT_EQ(caption->refCount, 2);
    ReleaseValue(v);
    EXPECT_EQ(caption->refCount, 1);
    EXPECT_STREQ(caption->text, "Score: ");
    ReleaseString(caption);
}

TEST(ScriptValue, OwnedPointerIsDeletedOnceAndTheFlagIsNeverCopied) {
    ScriptValue owner = Undefined(), copy = Undefined(), plain = Undefined();
    owner.ptr = new CountedPointee;
    owner.kind = VALUE_PTR;
    owner.flags = VALUE_FLAG_OWNED | PROP_WRITABLE;
    // The copy gets the same pointer but loses VALUE_FLAG_OWNED; with the flag on both values, the
    // pointee would be deleted twice.
    CopyValue(copy, owner);
    EXPECT_EQ(copy.ptr, owner.ptr);
    EXPECT_EQ(copy.flags, PROP_WRITABLE);
    ReleaseValue(copy);
    EXPECT_EQ(CountedPointee::live, 1);
    ReleaseValue(owner);
    EXPECT_EQ(CountedPointee::live, 0);

    // Lives on the stack and is not flagged as owned, so the release must leave it alone. The
    // count of 1 below is this object itself.
    CountedPointee kept;
    plain.ptr = &kept;
    plain.kind = VALUE_PTR;
    ReleaseValue(plain);
    EXPECT_EQ(CountedPointee::live, 1);
}

TEST(ScriptValue, CopyKeepsTheWholeKindWordAndThePayload) {
    ScriptValue src, dest = Undefined();
    src.real = 3.5;
    src.flags = 7;
    src.kind = VALUE_REAL | 0x80000000u;   // a data-structure marker bit
    CopyValue(dest, src);
    EXPECT_EQ(dest.kind, VALUE_REAL | 0x80000000u);
    EXPECT_EQ(dest.flags, 7u);
    EXPECT_EQ(dest.real, 3.5);
    EXPECT_EQ(ValueKind(dest), VALUE_REAL);

    // An accessor value refers to its getter or setter function object.
    ScriptValue getter = Undefined();
    InitValueScriptRef(&getter);
    src = getter;
    // Only the kind is changed, so src, dest and getter all refer to one object, which is freed
    // once through getter.
    src.kind = VALUE_ACCESSOR;
    CopyValue(dest, src);
    EXPECT_EQ(dest.obj, getter.obj);
    QNObjectBase::Free(getter.obj);
}

TEST(ScriptValue, KindNames) {
    // VALUE_UNSET and an unlisted kind such as 99 both read "unknown", while a marker bit above
    // the kind leaves the name unchanged.
    struct Case {
        uint32_t kind;
        const char* name;
    } cases[] = {
        {VALUE_REAL, "number"},    {VALUE_STRING, "string"},  {VALUE_ARRAY, "array"},    {VALUE_PTR, "ptr"},
        {VALUE_VEC3, "vec3"},      {VALUE_UNDEFINED, "undefined"}, {VALUE_INT32, "int32"}, {VALUE_VEC4, "vec4"},
        {VALUE_VEC44, "vec44"},    {VALUE_INT64, "int64"},    {VALUE_ACCESSOR, "accessor"}, {VALUE_NULL, "null"},
        {VALUE_BOOL, "bool"},      {VALUE_ITERATOR, "iterator"}, {VALUE_UNSET, "unknown"}, {99, "unknown"},
        {VALUE_REAL | 0x40000000u, "number"},
    };
    for (const Case& c : cases) {
        ScriptValue v{};
        v.kind = c.kind;
        EXPECT_STREQ(KindName(&v), c.name) << c.kind;
    }
    ScriptValue object = Undefined(), function = Undefined();
    InitValueObject(&object);
    InitValueScriptRef(&function);
    EXPECT_STREQ(KindName(&object), "object");
    EXPECT_STREQ(KindName(&function), "method");
    QNObjectBase::Free(object.obj);
    QNObjectBase::Free(function.obj);
}

TEST(ScriptValue, DuplicateStringAndBoundedStrLen) {
    EXPECT_EQ(DuplicateString(nullptr), nullptr);
    char* copy = DuplicateString("abc");
    EXPECT_STREQ(copy, "abc");
    MemoryManager::Free(copy);
    // Has no terminator, so only the limit of 4 ends the scan; in the next text the NUL at index 2
    // ends it before the limit of 5.
    const char buf[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(BoundedStrLen(buf, 4), 4);
    EXPECT_EQ(BoundedStrLen("ab\0cd", 5), 2);
    EXPECT_EQ(BoundedStrLen("", 0), 0);
}

// A text copy that memory refuses never leaves a string without its text (which reads as ""):
// the plain forms end the run (here, off the main thread, they throw), the named forms answer
// null or false, and the value keeps what it held.
TEST(ScriptValue, ARefusedTextCopyIsNeverAnEmptyText) {
    const std::string text(200, 't');
    ScriptValue v = Undefined();
    SetValueString(&v, "kept");
    MemoryManager::MarkThread(false);   // the test switch reaches the runner's threads only
    // The 200 characters need a block above 64 bytes, so every copy below is refused.
    MemoryManager::RefuseAbove(64);
    EXPECT_EQ(NewRefCountedStringOrNull(text.c_str()), nullptr);
    EXPECT_EQ(DuplicateStringOrNull(text.c_str()), nullptr);
    EXPECT_FALSE(TrySetValueString(&v, text.c_str()));
    EXPECT_THROW(SetValueString(&v, text.c_str()), std::bad_alloc);
    EXPECT_THROW(NewRefCountedString(text.c_str()), std::bad_alloc);
    EXPECT_THROW(DuplicateString(text.c_str()), std::bad_alloc);
    // Zero lifts the limit again, which lets the last TrySetValueString succeed.
    MemoryManager::RefuseAbove(0);
    ASSERT_EQ(ValueKind(v), VALUE_STRING);
    EXPECT_STREQ(v.str->text, "kept");
    EXPECT_TRUE(TrySetValueString(&v, text.c_str()));
    EXPECT_EQ(v.str->length, 200);
    ReleaseValue(v);
}

} // namespace
