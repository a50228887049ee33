// The exported module entries; everything else in the library is hidden.
#include "krel/modules.h"

PyMODINIT_FUNC PyInit__krel(void) { return krel::toolkit_module_init(); }
PyMODINIT_FUNC PyInit__krel_documents(void) { return krel::documents_module_init(); }
