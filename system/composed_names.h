#pragma once

// Names as macOS writes them into archives, decomposed (a letter, then its
// accent as a combining mark: "z" U+0307 for "ż"), made composed (NFC), as
// every other system writes them, so that a text's name is the same string
// as the one a user types. Each system composes them its own way.

#include <string>
#include <string_view>

namespace sys {

// A UTF-8 name in its composed form; a name that is not UTF-8, or needs no
// composing, as it is.
std::string ComposedName(std::string_view utf8);

}  // namespace sys
