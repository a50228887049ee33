#pragma once
// Single-precision numbers as the structured output writes them: the
// shortest digits that read back to the same f32, plain for decimal
// exponents -6 to 12 with a ".0" on whole numbers ("720.0", "0.000001"),
// otherwise "1e-7", "2e+13", "1.5e+20"; NaN and the infinities as "null".
#include <string>

namespace platform {

void append_f32_json(std::string& out, float value);
std::string f32_json(float value);

}  // namespace platform
