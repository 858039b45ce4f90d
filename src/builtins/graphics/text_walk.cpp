// The character walk of the text built-ins, and the string results they hand back.
#include "builtins/graphics/text_walk.h"

#include <atomic>
#include <cstdint>

#include "builtins/maths/math_families.h"
#include "script/value.h"
#include "vm/calls/builtin_table.h"
#include "vm/debug/vm_error.h"

int64_t Text_Length(const char* text)
{
    int64_t count = 0;
    for (int n; (n = UTF8_CharSize(text)) != 0; text += n)
        ++count;
    return count;
}

const char* Text_Skip(const char* text, int64_t n)
{
    for (int size; n > 0 && (size = UTF8_CharSize(text)) != 0; --n)
        text += size;
    return text;
}

namespace {

// The holder's walk word: bit 63 counted, bit 62 every character one byte, bit 61 walkable
// backwards, the low 32 bits the character count (a text has fewer than 2^31 bytes).
constexpr uint64_t kCounted = uint64_t(1) << 63;
constexpr uint64_t kSingleBytes = uint64_t(1) << 62;
constexpr uint64_t kBackwards = uint64_t(1) << 61;
static_assert(((kCounted | kSingleBytes | kBackwards | 0xFFFFFFFFu) & STRING_UNITS_BITS) == 0,
              "the walk word's bits are the text built-ins' own");

// The walk word, counting the text on first need. Backwards the walk is sure only when every
// character's lead byte is no continuation byte and all its other bytes are: then the starts
// of characters are exactly the bytes that are no continuation bytes. Text the lead-byte rule
// reads otherwise (stray continuation bytes, malformed four-byte leads) is walked forward only.
uint64_t Walk(RefCountedString* s)
{
    std::atomic_ref<uint64_t> word(s->walk);
    uint64_t w = word.load(std::memory_order_relaxed);
    if (w & kCounted)
        return w;
    uint64_t count = 0;
    bool single = true, backwards = true;
    for (const char* p = s->text; int n = UTF8_CharSize(p); p += n) {
        ++count;
        if (n > 1) {
            single = false;
            if (UTF8_IsContinuation(p[0]))
                backwards = false;
            for (int i = 1; i < n; ++i)
                backwards &= UTF8_IsContinuation(p[i]);
        }
    }
    w = kCounted | (single ? kSingleBytes : 0) | (backwards ? kBackwards : 0) | (count & 0xFFFFFFFFu);
    // Or'ed in, keeping the bits another thread may set meanwhile (STRING_UNITS_BITS).
    word.fetch_or(w, std::memory_order_relaxed);
    return w;
}

} // namespace

int64_t Text_HolderLength(RefCountedString* s)
{
    return int64_t(Walk(s) & 0xFFFFFFFFu);
}

const char* Text_HolderSkip(RefCountedString* s, int64_t n)
{
    const char* text = s->text;
    const uint64_t w = Walk(s);
    const int64_t count = int64_t(w & 0xFFFFFFFFu);
    const int64_t target = n < 0 ? 0 : n < count ? n : count;
    if (w & kSingleBytes)
        return text + target;
    // Both halves of the cursor are read and written as one word, so a thread never sees the
    // character index of one position with the byte offset of another.
    std::atomic_ref<uint64_t> cursor(s->cursor);
    const uint64_t c = cursor.load(std::memory_order_relaxed);
    int64_t index = int64_t(c >> 32);
    const char* p = text + (c & 0xFFFFFFFFu);
    if (target < index && !((w & kBackwards) && index - target <= target)) {
        index = 0;
        p = text;
    }
    for (; index < target; ++index)
        p += UTF8_CharSize(p);
    for (; index > target; --index)
        while (UTF8_IsContinuation(*--p)) {
        }
    cursor.store(uint64_t(target) << 32 | uint64_t(p - text), std::memory_order_relaxed);
    return p;
}

const char* Text_MatchAt(const char* p, const char* pattern)
{
    for (int ps; (ps = UTF8_CharSize(pattern)) != 0; pattern += ps) {
        const int ts = UTF8_CharSize(p);
        if (ts == 0 || UTF8_CharCode(p, ts) != UTF8_CharCode(pattern, ps))
            return nullptr;
        p += ts;
    }
    return p;
}

void Text_Reencode(std::string& out, const char* p, const char* end)
{
    for (int n; (end == nullptr || p < end) && (n = UTF8_CharSize(p)) != 0; p += n)
        Text_PutCode(out, UTF8_CharCode(p, n));
}

std::string& Text_Scratch()
{
    static std::string scratch;
    // A very long text of one call is not kept for the rest of the run.
    if (scratch.capacity() > (size_t(1) << 20))
        std::string().swap(scratch);
    scratch.clear();
    return scratch;
}

void SetResultText(ScriptValue* result, const char* text, size_t length)
{
    if (length >= size_t(INT32_MAX)) {
        RuntimeError("%s :: result too long", g_CurrentFunction ? g_CurrentFunction->name : "(null)");
        return;
    }
    if (!TrySetValueString(result, text))
        Function_EndRefusal();
}
