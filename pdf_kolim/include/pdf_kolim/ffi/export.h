#pragma once
// Marks a C export of the PDF engine: it stays visible in the shared library
// while everything else is hidden.
#define PDF_KOLIM_C_EXPORT __attribute__((visibility("default")))
