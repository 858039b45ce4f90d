// The JSON object: parse and stringify.
#include "script/builtins/builtins.h"

namespace {

const JSMethod kFunctions[] = {
    {"parse", nullptr, 0, 6},
    {"stringify", nullptr, 0, 6},
};

} // namespace

const JSMethodTable JS_JSONFunctions = {kFunctions, std::size(kFunctions)};
