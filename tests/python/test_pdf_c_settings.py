"""The PDF engine's settings C exports, called through the shared library."""
import ctypes

import _krel_documents


def test_preserve_unmapped_glyphs_is_exported_and_exchanges():
    lib = ctypes.CDLL(_krel_documents.__file__)
    setter = lib.pdf_kolim_set_preserve_unmapped_glyphs
    setter.argtypes = [ctypes.c_int]
    setter.restype = ctypes.c_bool
    original = setter(0)
    try:
        assert setter(1) is False
        assert setter(0) is True
        assert setter(0) is False
    finally:
        setter(int(original))
