#pragma once
// Module entries; the shared library's PyInit_* functions call these.
#include "platform/py/python.h"

namespace krel {
PyObject* documents_module_init();
PyObject* toolkit_module_init();
}  // namespace krel
