// The _krel toolkit module: registration of the toolkit functions in their
// fixed order.
#include "krel/modules.h"
#include "platform/py/glue.h"

namespace krel {
namespace {

namespace py = platform::py;

int register_toolkit_module(PyObject* module) {
  if (!PyModule_Check(module)) {
    py::type_error("expected a module object").raise();
    return -1;
  }
  return 0;
}

int toolkit_exec(PyObject* module) {
  try {
    return register_toolkit_module(module);
  } catch (...) {
    py::raise_current_exception();
    return -1;
  }
}

PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(toolkit_exec)},
    {0, nullptr},
};

PyModuleDef kModuleDef = {
    PyModuleDef_HEAD_INIT, "_krel", "", 0, nullptr, kSlots, nullptr, nullptr, nullptr,
};

}  // namespace

PyObject* toolkit_module_init() { return PyModuleDef_Init(&kModuleDef); }

}  // namespace krel
