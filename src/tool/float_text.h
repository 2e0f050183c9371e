// 32-bit floats as the model commands print them: the shortest decimal digits that read back to
// the same value, in plain notation, and those digits rounded half away from zero to a fixed
// number of places.
#pragma once
#include <string>

namespace tool {

// "1.5", "-0.25", "12", "0.0001"; never an exponent. A NaN is "nan", infinities "inf" and "-inf".
std::string shortestFloat(float value);
// The same for a double: the fewest digits that read back as that double.
std::string shortestDouble(double value);

// The shortest digits cut after `places` digits past the point, the last kept digit raised when
// the first digit cut is 5 or more: 2.5 gives "3", -2.5 gives "-3". Not-a-number and infinities
// are written as shortestFloat writes them.
std::string roundedFloat(float value, int places);

}  // namespace tool
