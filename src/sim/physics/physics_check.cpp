#include "sim/physics/physics_check.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "vm/error_report.h"

namespace {

bool s_installed = false;
std::string s_context;

}  // namespace

void Physics_InitAssertHandler()
{
    s_installed = true;
    s_context.clear();
}

bool Physics_AssertHandlerInstalled() { return s_installed; }

bool Physics_Check(bool ok, const char* expression)
{
    if (!ok && s_installed) {
        char text[512];
        std::snprintf(text, sizeof text, "%s %s", expression, s_context.c_str());
        ReportScriptError(text, false);
    }
    return ok;
}

bool Physics_Finite(float v) { return std::isfinite(v); }
bool Physics_Finite(b2Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
