// The simulated machine's case table: the one Windows upper-cases names with when it compares
// them without regard to case (CompareStringOrdinal with bIgnoreCase, LCMapStringEx with
// LCMAP_UPPERCASE, the registry's and the file system's own comparisons).
//
// It is a simple one-to-one mapping, as Windows 7's table has it (measured under Wine 8, whose
// table agrees over these ranges): ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic small
// letters become their capitals. Letters whose capital is not one character, or whose
// capital is another letter's too, stay themselves: 'ß', the micro sign U+00B5, the dotless i
// U+0131 (and the dotted capital U+0130 is no 'I'), the long s U+017F, the final sigma U+03C2
// (mapped to 'Σ' up to Windows Vista, itself from Windows 7 on), the Kelvin and Ohm signs.
// Every character outside these ranges stays itself.
#pragma once
#include <string>

namespace sim {

wchar_t UpperChar(wchar_t ch);
// `s` with every character upper-cased by UpperChar.
std::wstring UpperName(std::wstring s);

}  // namespace sim
