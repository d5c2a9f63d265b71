// Explanations of numbered command-line errors that more than one test
// pins, written once: the decoder's tests check each wording, the
// end-to-end tests that it reaches standard error whole.
#pragma once

#include <string_view>

namespace zorvek::test_support {

inline constexpr std::string_view EmptyOptionInArgument1 =
    "argument 1 is an empty option, a \"/\" alone: an option is \"/\" and its letter, as in /C2; "
    "remove the extra \"/\"";

inline constexpr std::string_view CountPastTheRange =
    "/N2147483648: the value 2147483648 is outside -2147483648 to 2147483647; "
    "/N takes 1 to 2147483647, or -1 for no limit";

inline constexpr std::string_view FractionUnderTheIntegerMark =
    "/N1.5%: the type mark \"%\" needs digits without a decimal point or an exponent; leave the mark out";

}  // namespace zorvek::test_support
