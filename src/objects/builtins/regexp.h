// The regular-expression engine of RegExp objects and the String methods that take patterns:
// a RegExp keeps its PCRE2 code and match data (sized from its group count) as native data.
#pragma once

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <string>

#include "objects/builtins/builtins.h"
#include "vm/calls/arg_getters.h"

// One match: the number of substrings it reports and their offset pairs (PCRE2_UNSET for a
// group that did not take part).
struct RegExpMatch {
    int32_t count = 0;
    const PCRE2_SIZE* ovector = nullptr;
};

bool JS_IsRegExp(const QNObjectBase* object);
void JS_PutLastIndex(QNObjectBase* rx, double value, bool throwFlag);
void JS_RegExp_Construct(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
// One match attempt from start: the substring count (>= 0) or a negative code (no match, or an
// error printed to the debug output; "search" picks the search method's text for unknown ones).
int32_t JS_RegExp_Match(QNObjectBase* rx, const std::string& text, int32_t start, RegExpMatch* match, bool search);
// The first match at or after start (the search loop).
int32_t JS_RegExp_Search(QNObjectBase* rx, const std::string& text, int32_t start, RegExpMatch* match, bool search);
bool JS_RegExpRetriesEachStart(QNObjectBase* rx);
void JS_RegExp_Substring(const std::string& text, const RegExpMatch& match, int32_t k, ScriptValue* out);
int32_t JS_RegExp_GroupCount(QNObjectBase* rx);
// exec: the match array (and lastIndex), or null.
void JS_RegExp_Exec(ScriptValue* result, QNObjectBase* rx, const std::string& text);
