// The functions of the Math object (its constants are made with the object).
#include "script/builtins/builtins.h"

namespace {

const JSMethod kFunctions[] = {
    {"abs", nullptr, 0, 0},  {"acos", nullptr, 0, 0},   {"asin", nullptr, 0, 0}, {"atan", nullptr, 0, 0},
    {"atan2", nullptr, 0, 0}, {"ceil", nullptr, 0, 0},  {"cos", nullptr, 0, 0},  {"exp", nullptr, 0, 0},
    {"floor", nullptr, 0, 0}, {"log", nullptr, 0, 0},   {"max", nullptr, 0, 0},  {"min", nullptr, 0, 0},
    {"pow", nullptr, 0, 0},  {"random", nullptr, 0, 0}, {"round", nullptr, 0, 0}, {"sin", nullptr, 0, 0},
    {"sqrt", nullptr, 0, 0}, {"tan", nullptr, 0, 0},
};

} // namespace

const JSMethodTable JS_MathFunctions = {kFunctions, std::size(kFunctions)};
