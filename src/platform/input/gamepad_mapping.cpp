// Mapping lines: parsing, writing and the lookup by device identity.
#include "platform/input/gamepad_mapping.h"

#include <strings.h>

#include <cstdio>
#include <cctype>
#include <cstring>

#include "core/system/console.h"
#include "platform/system/os_type.h"

// Indexed by GamepadControl, so the order must stay that of the enum: "a" is 0 and "back" is 20.
// The parser and the writer both use these names.
const char* const kGamepadControlNames[kPadControlCount] = {
    "a", "b", "x", "y", "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger", "guide",
    "start", "leftstick", "rightstick", "dpup", "dpdown", "dpleft", "dpright", "leftx", "lefty",
    "rightx", "righty", "back",
};

// The adjacent literals join into one long mapping line that ends at the single line break after
// "platform:Linux,". The two lines starting with # are skipped by the parser.
const char kGamepadBuiltinMappings[] =
    "# Windows - DINPUT\n"
    "# Linux\n"
    "030000005e0400008e02000014010000,X360 Controller,a:b0,b:b1,back:b6,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,guide:b8,leftshoulder:b4,leftstick:b9,lefttrigger:a2,leftx:a0,lefty:a1,"
    "rightshoulder:b5,rightstick:b10,righttrigger:a5,rightx:a3,righty:a4,start:b7,x:b2,y:b3,"
    "platform:Linux,\n";

namespace {

// The list owns its nodes: GamepadMapping_Parse allocates and pushes them, GamepadMapping_Clear
// deletes them. Pointers handed out by the parser, the lookup or GamepadMapping_Head are dead
// after a clear.
CGamepadMapping* g_MappingHead = nullptr;

// A whole decimal number of at most six digits (no sign, nothing after it).
bool ParseDecimal(std::string_view s, int32_t* out)
{
    // Six digits give at most 999999, so the sum below cannot overflow. On failure *out is left as
    // it was.
    if (s.empty() || s.size() > 6) return false;
    int32_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    *out = v;
    return true;
}

// Needs a non-empty value, since it reads the first character unchecked; ReadField makes sure of
// that. The kind is stored before the number is parsed, so after a failure *e may be half filled.
bool ParseValue(std::string_view value, GamepadMappingEntry* e)
{
    const std::string_view rest = value.substr(1);
    switch (value[0]) {
    case 'a':
        e->kind = kEntryAxis;
        return ParseDecimal(rest, &e->index);
    case 'b':
        e->kind = kEntryButton;
        return ParseDecimal(rest, &e->index);
    case 'h':
        e->kind = kEntryHat;
        // A hat is one digit, a dot and a mask: "h0.4" gives index 0 and hatMask 4.
        if (rest.size() < 3 || rest[0] < '0' || rest[0] > '9' || rest[1] != '.') return false;
        e->index = rest[0] - '0';
        return ParseDecimal(rest.substr(2), &e->hatMask);
    default:
        return false;
    }
}

// Names other than the two tested here, "Windows" among them, give 0.
int32_t PlatformOf(std::string_view value)
{
    auto is = [&](const char* name) {
        // The length is compared first because strncasecmp over the value's length alone would
        // accept a prefix: "Lin" would pass for "Linux". The view has no terminating zero, so
        // strcasecmp is no option.
        return value.size() == strlen(name) && strncasecmp(value.data(), name, value.size()) == 0;
    };
    if (is("Mac OS X")) return 1;
    if (is("Linux")) return kOsLinux;
    return 0;
}

int32_t ControlOf(std::string_view key)
{
    for (int32_t c = 0; c < kPadControlCount; ++c)
        if (key.size() == strlen(kGamepadControlNames[c]) &&
            strncasecmp(key.data(), kGamepadControlNames[c], key.size()) == 0)
            return c;
    return -1;
}

void ReadField(CGamepadMapping* m, std::string_view key, std::string_view value)
{
    if (key.size() == 8 && strncasecmp(key.data(), "platform", 8) == 0) {
        m->platform = PlatformOf(value);
        return;
    }
    const int32_t control = ControlOf(key);
    // An unknown key is dropped without a message, and the caller goes on with the next field.
    if (control < 0) return;
    GamepadMappingEntry& e = m->entries[control];
    // Reset before parsing, so the last field for a control decides: "a:b0,a:" leaves that control
    // unmapped, as does a later value that cannot be parsed.
    e = GamepadMappingEntry{};
    if (value.empty()) return;
    // Parsed into a local because a failure can leave a kind behind: "a2~" sets kEntryAxis and
    // only then fails on the tilde.
    GamepadMappingEntry parsed;
    if (ParseValue(value, &parsed)) {
        e = parsed;
        return;
    }
    // Only a value naming another kind of input is worth a line. The shipped database's
    // half-axis and inverted-axis forms ("+a0", "-a0", "a2~") stay unmapped quietly: they
    // would otherwise fill the log with the same 170 lines at every start.
    const unsigned char first = static_cast<unsigned char>(value[0]);
    if (!isalpha(first) || first == 'a' || first == 'b' || first == 'h') return;
    const std::string text(value);
    DebugConsole->Output("Unable to parse gamepad mapping value - %s\n", text.c_str());
}

}  // namespace

// Splits off the GUID and the name at the first two commas, then reads the rest as key:value
// fields. In "0300,Pad,a:b0," the commas at 4 and 8 give "0300" and "Pad", and the fields start at
// 9. The node is created only once both commas are found, so a refused line leaves the list
// unchanged; after that the mapping stays even if single fields are bad.
CGamepadMapping* GamepadMapping_Parse(const char* text)
{
    if (text == nullptr) return nullptr;
    const std::string_view line(text);
    const size_t c1 = line.find(',');
    if (c1 == std::string_view::npos) return nullptr;
    const size_t c2 = line.find(',', c1 + 1);
    if (c2 == std::string_view::npos) return nullptr;
    auto* m = new CGamepadMapping;
    m->guid.assign(line.substr(0, c1));
    m->name.assign(line.substr(c1 + 1, c2 - c1 - 1));
    m->next = g_MappingHead;
    g_MappingHead = m;
    size_t pos = c2 + 1;
    while (pos < line.size()) {
        size_t end = line.find(',', pos);
        if (end == std::string_view::npos) end = line.size();
        const std::string_view field = line.substr(pos, end - pos);
        const size_t colon = field.find(':');
        // A field without a colon ends the line, and the fields read before it are kept. A
        // trailing comma does not get here, because pos then equals the line's size.
        if (colon == std::string_view::npos) break;
        ReadField(m, field.substr(0, colon), field.substr(colon + 1));
        pos = end + 1;
    }
    return m;
}

int32_t GamepadMapping_ParseText(const char* data, size_t length)
{
    if (data == nullptr) return 0;
    const std::string copy(data, length);
    int32_t count = 0;
    size_t pos = 0;
    while (pos < copy.size()) {
        size_t end = copy.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = copy.size();
        const std::string line = copy.substr(pos, end - pos);
        if (line.empty() || line[0] != '#') {
            if (GamepadMapping_Parse(line.c_str()))
                ++count;
            else
                DebugConsole->Output("Unable to parse mapping string - %s\n", line.c_str());
        }
        // Skips the whole run of line breaks, so "\r\n" counts as one break and blank lines
        // between mappings vanish.
        pos = copy.find_first_not_of("\r\n", end);
        if (pos == std::string::npos) break;
    }
    return count;
}

CGamepadMapping* GamepadMapping_Find(const uint8_t guid[16])
{
    char digits[33];
    for (int i = 0; i < 16; ++i)
        snprintf(digits + 2 * i, 3, "%02x", guid[i]);
    // Runs from the newest mapping to the oldest and stops at the first match. A line without a
    // platform field keeps platform -1, which is none of the numbers listed for a system.
    for (CGamepadMapping* m = g_MappingHead; m; m = m->next)
        if (m->platform == OS_GetType() && strcasecmp(m->guid.c_str(), digits) == 0)
            return m;
    return nullptr;
}

// Writes one line per mapping, newest first, and leaves out unmapped controls. Parsing the result
// again reverses the list, since each line is pushed at the head.
std::string GamepadMapping_WriteAll()
{
    std::string out;
    char number[32];
    for (CGamepadMapping* m = g_MappingHead; m; m = m->next) {
        out += m->guid;
        out += ',';
        out += m->name;
        out += ",platform:";
        // A platform of -1 is written as "Windows" as well.
        out += m->platform == 1 ? "Mac OS X" : m->platform == kOsLinux ? "linux" : "Windows";
        out += ',';
        for (int32_t c = 0; c < kPadControlCount; ++c) {
            const GamepadMappingEntry& e = m->entries[c];
            if (e.kind == kEntryHat)
                snprintf(number, sizeof number, "h%d.%d", e.index, e.hatMask);
            else if (e.kind == kEntryButton)
                snprintf(number, sizeof number, "b%d", e.index);
            else if (e.kind == kEntryAxis)
                snprintf(number, sizeof number, "a%d", e.index);
            else
                continue;
            out += kGamepadControlNames[c];
            out += ':';
            out += number;
            out += ',';
        }
        out += '\n';
    }
    return out;
}

int32_t GamepadMapping_AddShipped()
{
    const int32_t rows = GamepadMapping_ParseText(kGamepadDatabase, kGamepadDatabaseSize);
    return rows + GamepadMapping_ParseText(kGamepadBuiltinMappings, strlen(kGamepadBuiltinMappings));
}

CGamepadMapping* GamepadMapping_Head() { return g_MappingHead; }

// The next pointer is taken before the node is deleted. The list ends up empty and usable, and
// clearing an empty list does nothing.
void GamepadMapping_Clear()
{
    while (g_MappingHead) {
        CGamepadMapping* next = g_MappingHead->next;
        delete g_MappingHead;
        g_MappingHead = next;
    }
}
