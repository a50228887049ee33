#pragma once
// The one way this project includes the interpreter's headers: stable ABI,
// 3.10 and later, sizes as Py_ssize_t.
#ifndef Py_LIMITED_API
#define Py_LIMITED_API 0x030A0000
#endif
#define PY_SSIZE_T_CLEAN
#include <Python.h>
